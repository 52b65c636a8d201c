// A live NMEA feed through the desktop app's listener: its `nmea-data` chunks are gathered into
// whole lines, read one by one so that each receiver cycle gives one fix however its sentences
// arrive, and stopping ends the listener.

import {invokeNative, listenNative} from '../platform/bridge';
import {isDesktopShell} from '../platform/hosts';
import type {VesselDevice} from '../routers/vessel_access';
import {type Fix, NmeaCycleReader} from './nmea';
import {joinNmeaChunk} from './nmea_lines';
import {NMEA_DEFAULT_PORT} from './read_once';
import {POSITION_TEXTS as T} from './texts';

/** Starts the listener `id` for the source; answers its stop function, or rejects with a sentence. */
export async function watchNmeaSource(
  id: string,
  source: VesselDevice,
  onFix: (fix: Fix) => void,
): Promise<() => void> {
  if (!isDesktopShell()) throw new Error(T.liveNeedsDesktop);
  let buffer = '';
  let stopped = false;
  const reader = new NmeaCycleReader();
  const unlisten = await listenNative('nmea-data', (event) => {
    if (stopped || event.payload?.id !== id) return;
    const joined = joinNmeaChunk(buffer, event.payload.text ?? '');
    buffer = joined.pending;
    for (const line of joined.lines.split(/[\r\n]+/)) {
      const fix = reader.addLine(line);
      if (fix) onFix(fix);
    }
  });
  const stop = () => {
    if (stopped) return;
    stopped = true;
    unlisten();
    invokeNative('stop_nmea_listener', {id}).catch(() => {});
  };
  try {
    const port = Number(source.gpsPort);
    await invokeNative('start_nmea_listener', {
      id,
      host: String(source.gpsHost ?? ''),
      port: Number.isInteger(port) && port > 0 ? port : NMEA_DEFAULT_PORT,
      protocol: source.gpsProtocol === 'udp' ? 'udp' : 'tcp',
    });
  } catch (reason) {
    stopped = true;
    unlisten();
    throw reason;
  }
  return stop;
}
