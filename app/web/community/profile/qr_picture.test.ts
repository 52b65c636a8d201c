import jsQR from 'jsqr';
import {describe, expect, it} from 'vitest';

import {QR_SIZE_PX, qrPixels, qrText} from './qr_picture';

describe('the pairing QR picture', () => {
  it.each([
    [
      'https://app.saltwhistler.example/?pair=AbCdEfGhIjKlMnOpQrStUv',
      'se4g',
      'https://app.saltwhistler.example/?pair=AbCdEfGhIjKlMnOpQrStUv',
    ],
    ['', 'se4g', 'SE4G'],
    ['http://insecure.example/?pair=AbCdEfGhIjKlMnOpQrStUv', 'ab12x', 'AB12X'],
  ])('drawn for %j and %j, a reader gets %j back', (pairUrl, code, expected) => {
    const text = qrText(pairUrl, code);
    expect(text).toBe(expected);
    const decoded = jsQR(qrPixels(text), QR_SIZE_PX, QR_SIZE_PX);
    expect(decoded?.data).toBe(expected);
  });

  it('is black on white with a white quiet border', () => {
    const pixels = qrPixels('SE4G');
    const border = Math.floor((4 * QR_SIZE_PX) / 29) - 1;
    for (let x = 0; x < QR_SIZE_PX; x++) {
      for (const y of [0, border]) expect(pixels[(y * QR_SIZE_PX + x) * 4]).toBe(255);
    }
    expect(new Set(pixels.filter((_, i) => i % 4 === 0))).toEqual(new Set([0, 255]));
  });
});
