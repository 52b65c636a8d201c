// A pairing code with its controls: shown on request, shared through the system share sheet where
// there is one (else copied), renewed, and drawn as a QR picture; and the field where a code
// someone gave the user is typed.

import {useEffect, useRef, useState} from 'react';
import {messageOf} from '../../base/errors';
import {ResultLine} from '../../ui/ResultLine';
import {useCommunityCloud} from '../frame/community_cloud';
import {type PairingCode, pairByCode} from './profile_api';
import {QR_SIZE_PX, qrPixels, qrText} from './qr_picture';
import * as T from './texts';

export function QrPicture({pairing}: {pairing: PairingCode}) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const text = qrText(pairing.pairUrl, pairing.code);
  const link = text === pairing.pairUrl;
  useEffect(() => {
    const context = canvas.current?.getContext('2d');
    if (!context) return;
    context.putImageData(new ImageData(qrPixels(text), QR_SIZE_PX, QR_SIZE_PX), 0, 0);
  }, [text]);
  return (
    <figure>
      <canvas
        ref={canvas}
        className="community-qr"
        width={QR_SIZE_PX}
        height={QR_SIZE_PX}
        role="img"
        aria-label={link ? T.QR_LABEL_LINK : T.QR_LABEL_CODE}
      />
      <figcaption className="community-note">{link ? T.QR_CAPTION_LINK : T.QR_CAPTION_CODE}</figcaption>
    </figure>
  );
}

export interface ShareDevice {
  share?: (data: {text: string}) => Promise<void>;
  clipboard?: Pick<Clipboard, 'writeText'>;
}

/** Shares through the sheet when there is one ("Shared", also when dismissed), else copies. */
export async function sharePairingCode(code: string, name: string, device: ShareDevice): Promise<string> {
  if (device.share) {
    try {
      await device.share({text: T.shareText(name, code)});
    } catch {
      // Dismissed: nothing else to do.
    }
    return T.SHARED;
  }
  try {
    if (!device.clipboard) throw new Error('no clipboard');
    await device.clipboard.writeText(code);
    return T.CODE_COPIED;
  } catch {
    throw new Error(T.COULD_NOT_COPY_CODE);
  }
}

const browserDevice = (): ShareDevice => ({
  share: typeof navigator.share === 'function' ? (data) => navigator.share(data) : undefined,
  clipboard: navigator.clipboard,
});

export interface PairingCodeCardProps {
  /** Asks the cloud for the code, renewed when `rotate`. */
  load: (rotate: boolean) => Promise<PairingCode>;
  /** The name in the shared text. */
  shareName: string;
  disabled?: boolean;
  device?: ShareDevice;
}

export function PairingCodeCard({load, shareName, disabled = false, device}: PairingCodeCardProps) {
  const [pairing, setPairing] = useState<PairingCode | null>(null);
  const [line, setLine] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const shareDevice = device ?? browserDevice();

  const get = async (rotate: boolean) => {
    setBusy(true);
    try {
      setPairing(await load(rotate));
      setLine(rotate ? T.NEW_CODE_DONE : T.CODE_READY);
    } catch (reason) {
      setLine(messageOf(reason, T.SOMETHING_WRONG) || T.SOMETHING_WRONG);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div>
      {pairing === null ? (
        <button type="button" className="btn-primary" disabled={disabled || busy} onClick={() => void get(false)}>
          {T.SHOW_MY_CODE}
        </button>
      ) : (
        <>
          <p className="community-code">{pairing.code}</p>
          <button
            type="button"
            className="btn-secondary"
            onClick={() =>
              sharePairingCode(pairing.code, shareName, shareDevice).then(setLine, (reason) =>
                setLine(messageOf(reason)),
              )
            }
          >
            {shareDevice.share ? 'Share' : 'Copy'}
          </button>
          <button type="button" className="btn-secondary" disabled={disabled || busy} onClick={() => void get(true)}>
            {T.NEW_CODE}
          </button>
          <QrPicture pairing={pairing} />
        </>
      )}
      {line && <ResultLine text={line} />}
    </div>
  );
}

export function PairByCode({vid}: {vid: string}) {
  const cloud = useCommunityCloud();
  const [code, setCode] = useState('');
  const [line, setLine] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const send = async () => {
    setBusy(true);
    try {
      const invited = await pairByCode(vid, code, cloud);
      setLine(invited ? T.REQUEST_SENT : T.CODE_NOT_RIGHT);
      if (invited) setCode('');
    } catch (reason) {
      setLine(messageOf(reason, T.CODE_NOT_RIGHT) || T.CODE_NOT_RIGHT);
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="glass-card">
      <h3>{T.HAVE_A_CODE}</h3>
      <p className="community-note">{T.HAVE_A_CODE_NOTE}</p>
      <input
        className="form-input"
        aria-label={T.CODE_LABEL}
        placeholder={T.CODE_PLACEHOLDER}
        value={code}
        maxLength={12}
        onChange={(e) => setCode(e.target.value.toUpperCase())}
      />
      <button type="button" className="btn-primary" disabled={busy || code.trim().length < 4} onClick={send}>
        {T.SEND_REQUEST}
      </button>
      {line && <ResultLine text={line} />}
    </div>
  );
}
