// A page that hands the community's photo preparation and pairing-code picture to the browser
// test, built from the real modules: a real canvas scales and encodes, and draws the code; and a
// marina's alarm sharing card as a co-owner sees it, styled as the app styles it.

import '../../ui/theme.css';
import '../../community/community.css';

import {createElement} from 'react';
import {createRoot} from 'react-dom/client';
import {AlarmSharing} from '../../community/places/AlarmSharing';
import type {Place} from '../../community/places/place_model';
import {prepareImage} from '../../community/profile/image_prep';
import {QrPicture} from '../../community/profile/PairingCode';
import {provideStandIns} from '../stand_ins';

// Where start-up has not run: its seams' stand-ins, which this page provides over where it needs more.
provideStandIns();

/** A photo of the given size, drawn and encoded as PNG by the browser itself. */
async function photo(width: number, height: number): Promise<Blob> {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d') as CanvasRenderingContext2D;
  const gradient = context.createLinearGradient(0, 0, width, height);
  gradient.addColorStop(0, '#0b7a4c');
  gradient.addColorStop(1, '#f59e0b');
  context.fillStyle = gradient;
  context.fillRect(0, 0, width, height);
  return new Promise((resolve) => canvas.toBlob((blob) => resolve(blob as Blob), 'image/png'));
}

const community = {
  prepare: async (width: number, height: number) => {
    try {
      const jpeg = await prepareImage(await photo(width, height));
      const bitmap = await createImageBitmap(jpeg);
      return {type: jpeg.type, bytes: jpeg.size, width: bitmap.width, height: bitmap.height};
    } catch (error) {
      return {error: error instanceof Error ? error.message : String(error)};
    }
  },
  showCode: (code: string, pairUrl: string) => {
    const root = document.getElementById('root') as HTMLElement;
    createRoot(root).render(createElement(QrPicture, {pairing: {code, pairUrl, expiresAt: null}}));
  },
  /** The alarm sharing card of a marina, for a co-owner of Tern. */
  showAlarmSharing: () => {
    const marina: Place = {
      kind: 'marina',
      id: 'm1',
      label: 'Harbour Marina',
      marinaId: 'm1',
      marinaName: 'Harbour Marina',
      vehicleIds: [],
      adminVids: [],
      facilityUids: [],
      slips: {},
      located: true,
      names: {},
      vessels: 0,
      transientWelcome: false,
    };
    const vessel = {vid: 'v1', name: 'Tern', isDemo: false, uid: 'ann', can: () => true, isCoOwner: true};
    const root = document.getElementById('root') as HTMLElement;
    createRoot(root).render(createElement(AlarmSharing, {marina, vessel}));
  },
  /** The drawn picture's pixels, once drawn. */
  codePixels: () => {
    const canvas = document.querySelector('canvas');
    const context = canvas?.getContext('2d');
    if (!canvas || !context) return null;
    return {
      width: canvas.width,
      height: canvas.height,
      data: [...context.getImageData(0, 0, canvas.width, canvas.height).data],
    };
  },
};

declare global {
  interface Window {
    __community?: typeof community;
  }
}

window.__community = community;
