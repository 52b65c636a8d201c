import {describe, expect, it} from 'vitest';

import {downloadProgressText} from './app_updater';

describe('downloadProgressText', () => {
  const MB = 1024 * 1024;
  const cases: [number, number|null, string][] = [
    [0, 50 * MB, 'Starting download…'],
    [0, null, 'Starting download…'],
    [Math.round(12.34 * MB), 50 * MB, 'Downloading… 25% (12.3 / 50.0 MB)'],
    [51 * MB, 50 * MB, 'Downloading… 100% (51.0 / 50.0 MB)'],
    [Math.round(3.25 * MB), null, 'Downloading… 3.3 MB'],
  ];
  for (const [done, total, text] of cases) {
    it(`${done} of ${total} bytes reads ${text}`, () => {
      expect(downloadProgressText(done, total)).toBe(text);
    });
  }
});
