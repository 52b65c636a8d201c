// jsdom has no object addresses for blobs: a test file that shows images from the cloud gets
// numbered ones ("blob:test/1", …), and reads what each stood for and which were let go, both
// emptied before each test.

import {afterAll, beforeAll, beforeEach} from 'vitest';

export function standInObjectUrls(): {blobs: Map<string, Blob>; revoked: string[]} {
  const blobs = new Map<string, Blob>();
  const revoked: string[] = [];
  const realCreate = URL.createObjectURL;
  const realRevoke = URL.revokeObjectURL;
  beforeAll(() => {
    URL.createObjectURL = (blob: Blob) => {
      const url = `blob:test/${blobs.size + 1}`;
      blobs.set(url, blob);
      return url;
    };
    URL.revokeObjectURL = (url: string) => void revoked.push(url);
  });
  afterAll(() => {
    URL.createObjectURL = realCreate;
    URL.revokeObjectURL = realRevoke;
  });
  beforeEach(() => {
    blobs.clear();
    revoked.length = 0;
  });
  return {blobs, revoked};
}
