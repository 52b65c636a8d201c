// Preparing a screenshot for a bug report: an image, drawn at most 2000 pixels on its longer side
// and encoded as JPEG until it fits in 3 MiB, shrinking by a quarter when it does not.

export const MAX_SIDE = 2000;
export const MAX_BYTES = 3 * 1024 * 1024;
export const MAX_ATTEMPTS = 6;
export const NOT_AN_IMAGE = 'That file is not an image.';
export const UNREADABLE_IMAGE = 'Could not read that image.';
export const TOO_LARGE = 'That image is too large to attach.';

/** The size an image is first drawn at: never enlarged, at least one pixel each way. */
export function scaledSize(width: number, height: number): {width: number; height: number} {
  const scale = Math.min(1, MAX_SIDE / Math.max(width, height));
  return {width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale))};
}

/** The bytes a data URL's base64 part holds. */
export function dataUrlBytes(dataUrl: string): number {
  const base64 = dataUrl.slice(dataUrl.indexOf(',') + 1);
  const padding = base64.endsWith('==') ? 2 : base64.endsWith('=') ? 1 : 0;
  return Math.floor((base64.length * 3) / 4) - padding;
}

/** Draws the decoded image and answers a JPEG data URL; null when there is no drawing surface. */
export type Encoder = (width: number, height: number, quality: number) => string | null;

export type Prepared = {ok: true; dataUrl: string} | {ok: false; error: string};

export function encodeWithinLimit(width: number, height: number, encode: Encoder): Prepared {
  let size = scaledSize(width, height);
  for (let attempt = 0; attempt < MAX_ATTEMPTS; attempt++) {
    const dataUrl = encode(size.width, size.height, attempt < 2 ? 0.85 : 0.7);
    if (dataUrl === null) return {ok: false, error: UNREADABLE_IMAGE};
    if (dataUrlBytes(dataUrl) <= MAX_BYTES) return {ok: true, dataUrl};
    size = {width: Math.max(1, Math.round(size.width * 0.75)), height: Math.max(1, Math.round(size.height * 0.75))};
  }
  return {ok: false, error: TOO_LARGE};
}

/** Decodes the file in the page and encodes it within the limit. */
export async function prepareScreenshot(file: File): Promise<Prepared> {
  if (!file.type.startsWith('image/')) return {ok: false, error: NOT_AN_IMAGE};
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    return {ok: false, error: UNREADABLE_IMAGE};
  }
  const canvas = document.createElement('canvas');
  return encodeWithinLimit(bitmap.width, bitmap.height, (width, height, quality) => {
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    if (!context) return null;
    context.drawImage(bitmap, 0, 0, width, height);
    return canvas.toDataURL('image/jpeg', quality);
  });
}
