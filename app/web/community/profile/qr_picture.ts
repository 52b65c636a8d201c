// The QR picture of a pairing code: what it encodes (the pairing link when it is an https link,
// else the code in capitals), drawn 132 px square, black modules on white, error correction M and
// a quiet border of 4 modules.

import qrcode from 'qrcode-generator';

export const QR_SIZE_PX = 132;
export const QUIET_MODULES = 4;

export function qrText(pairUrl: string, code: string): string {
  try {
    if (new URL(pairUrl).protocol === 'https:') return pairUrl;
  } catch {
    // Not a link.
  }
  return code.toUpperCase();
}

/** The picture's pixels, RGBA row by row, `size` × `size`. */
export function qrPixels(text: string, size = QR_SIZE_PX): Uint8ClampedArray<ArrayBuffer> {
  const code = qrcode(0, 'M');
  code.addData(text, 'Byte');
  code.make();
  const modules = code.getModuleCount();
  const span = modules + 2 * QUIET_MODULES;
  const pixels = new Uint8ClampedArray(size * size * 4);
  for (let y = 0; y < size; y++) {
    const row = Math.floor((y * span) / size) - QUIET_MODULES;
    for (let x = 0; x < size; x++) {
      const col = Math.floor((x * span) / size) - QUIET_MODULES;
      const dark = row >= 0 && col >= 0 && row < modules && col < modules && code.isDark(row, col);
      const at = (y * size + x) * 4;
      const shade = dark ? 0 : 255;
      pixels[at] = shade;
      pixels[at + 1] = shade;
      pixels[at + 2] = shade;
      pixels[at + 3] = 255;
    }
  }
  return pixels;
}
