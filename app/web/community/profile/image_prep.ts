// Photos are made small in the page before they are sent: decoded, scaled so the longer side is at
// most 1200 px (never enlarged), encoded as JPEG at quality 0.85, and refused when still over 2 MiB.

export const MAX_SIDE_PX = 1200;
export const JPEG_QUALITY = 0.85;
export const MAX_BYTES = 2_097_152;
export const STILL_TOO_LARGE = 'That image is still too large after resizing.';
export const COULD_NOT_PROCESS = 'Could not process that image.';

export class ImageRefused extends Error {
  override name = 'ImageRefused';
}

export function scaledSize(width: number, height: number, max = MAX_SIDE_PX): {width: number; height: number} {
  const scale = Math.min(1, max / Math.max(width, height));
  return {width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale))};
}

export interface ImageTools {
  decode: (file: Blob) => Promise<{width: number; height: number; source: CanvasImageSource}>;
  encode: (source: CanvasImageSource, width: number, height: number) => Promise<Blob>;
}

export const BROWSER_IMAGE_TOOLS: ImageTools = {
  decode: async (file) => {
    const bitmap = await createImageBitmap(file);
    return {width: bitmap.width, height: bitmap.height, source: bitmap};
  },
  encode: (source, width, height) =>
    new Promise((resolve, reject) => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext('2d');
      if (!context) return reject(new Error('no canvas'));
      context.drawImage(source, 0, 0, width, height);
      canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('no blob'))), 'image/jpeg', JPEG_QUALITY);
    }),
};

/** The JPEG to send for a chosen image file. */
export async function prepareImage(file: Blob, tools: ImageTools = BROWSER_IMAGE_TOOLS): Promise<Blob> {
  let jpeg: Blob;
  try {
    const image = await tools.decode(file);
    const size = scaledSize(image.width, image.height);
    jpeg = await tools.encode(image.source, size.width, size.height);
  } catch {
    throw new ImageRefused(COULD_NOT_PROCESS);
  }
  if (jpeg.size > MAX_BYTES) throw new ImageRefused(STILL_TOO_LARGE);
  return jpeg;
}
