// The twin of hub/position/nmea.cpp: the same sentences, read by the same rules, tested from
// common/testdata/nmea_positions.json.
//
// Reads positions from NMEA 0183 text, one fix per receiver cycle (the RMC and GGA sentences of
// one UTC time): the cycle's RMC position, else its GGA with HDOP × 5 m as accuracy. Lines with a
// wrong checksum are skipped; a line without one is taken as it is; "$$" reads as "$".
// Not a fix: an RMC whose status is not A or whose mode says estimated, manual input, simulated
// or not valid; a GGA of quality 0, 6 (estimated), 7 (manual input) or 8 (simulated). A
// hemisphere is one letter, N or S after a latitude, E or W after a longitude, in either case.

import {reportedAccuracy} from '../vessel/location';

export interface Fix {
  lat: number;
  lon: number;
  /** Metres; only when known. */
  acc?: number;
  /** The accuracy is unbounded (an HDOP that is not finite): the fix is never counted. */
  unreliable?: true;
}

function checksumPasses(line: string): boolean {
  const star = line.lastIndexOf('*');
  if (star < 0) return true;
  const given = line.slice(star + 1, star + 3);
  if (!/^[0-9a-f]{2}$/i.test(given)) return false;
  let sum = 0;
  for (let i = 1; i < star; i++) sum ^= line.charCodeAt(i);
  return sum === Number.parseInt(given, 16);
}

/** A ddmm.mmmm coordinate with its hemisphere letter; null when unreadable, when its minutes
 * reach 60 or when the letter is not `positive` or `negative` (either case). */
function coordinate(
  value: string | undefined,
  hemisphere: string | undefined,
  limit: number,
  positive: string,
  negative: string,
): number | null {
  if (value === undefined || value.trim() === '' || !/^\d+(\.\d*)?$/.test(value.trim())) return null;
  const letter = (hemisphere ?? '').toUpperCase();
  if (letter !== positive && letter !== negative) return null;
  const v = Number(value);
  const degrees = Math.floor(v / 100);
  const minutes = v - 100 * degrees;
  if (minutes >= 60) return null;
  const magnitude = degrees + minutes / 60;
  if (magnitude > limit) return null;
  return letter === negative ? -magnitude : magnitude;
}

/** A fix that counts: both coordinates, in range, not both zero. */
export function isValidFix(lat: number | null, lon: number | null): boolean {
  if (lat === null || lon === null || !Number.isFinite(lat) || !Number.isFinite(lon)) return false;
  if (Math.abs(lat) > 90 || Math.abs(lon) > 180) return false;
  return !(lat === 0 && lon === 0);
}

/** Mode indicators of positions the receiver did not measure: estimated, manual, simulated, not valid. */
const UNMEASURED_MODES = new Set(['E', 'M', 'S', 'N']);
/** GGA qualities likewise: estimated (dead reckoning), manual input, simulation. */
const UNMEASURED_QUALITIES = new Set([6, 7, 8]);

function readRmc(fields: string[]): Fix | null {
  if (fields[2] !== 'A' || UNMEASURED_MODES.has((fields[12] ?? '').toUpperCase())) return null;
  const lat = coordinate(fields[3], fields[4], 90, 'N', 'S');
  const lon = coordinate(fields[5], fields[6], 180, 'E', 'W');
  return isValidFix(lat, lon) ? {lat: lat as number, lon: lon as number} : null;
}

function readGga(fields: string[]): Fix | null {
  const quality = Number(fields[6]);
  if (!(fields[6] ?? '').trim() || !Number.isFinite(quality) || quality <= 0) return null;
  if (UNMEASURED_QUALITIES.has(quality)) return null;
  const lat = coordinate(fields[2], fields[3], 90, 'N', 'S');
  const lon = coordinate(fields[4], fields[5], 180, 'E', 'W');
  if (!isValidFix(lat, lon)) return null;
  const fix: Fix = {lat: lat as number, lon: lon as number};
  const hdop = reportedAccuracy(fields[8]);
  if (hdop.acc !== undefined) fix.acc = hdop.acc * 5;
  if (hdop.unreliable) fix.unreliable = true;
  return fix;
}

interface Cycle {
  /** hhmmss.ss as a number; null until a sentence gives one. */
  time: number | null;
  seenFromStart: boolean;
  given: boolean;
  rmc: Fix | null;
  gga: Fix | null;
}

const newCycle = (time: number | null, seenFromStart: boolean): Cycle => ({
  time,
  seenFromStart,
  given: false,
  rmc: null,
  gga: null,
});

/** The cycle's fix: its RMC's position (no accuracy), else its GGA. */
const fixOfCycle = (cycle: Cycle): Fix | null => (cycle.rmc ? {...cycle.rmc} : cycle.gga ? {...cycle.gga} : null);

/** Reads sentences one line at a time and makes one fix of each receiver cycle. A fix is finished
 * once its cycle has both an RMC and a GGA, or once the next cycle begins; the first cycle a
 * reader sees may have begun before it, so that one is finished only by holding both kinds. */
export class NmeaCycleReader {
  private cycle = newCycle(null, false);
  private previous: Fix | null = null;

  /** Reads one line; answers the fix this line finished, if any. */
  addLine(raw: string): Fix | null {
    let line = raw.trim();
    if (line.startsWith('$$')) line = line.slice(1);
    if (!line.startsWith('$') || !checksumPasses(line)) return null;
    const star = line.lastIndexOf('*');
    const fields = line.slice(1, star < 0 ? undefined : star).split(',');
    const kind = (fields[0] ?? '').slice(-3).toUpperCase();
    if (kind !== 'RMC' && kind !== 'GGA') return null;

    let finished: Fix | null = null;
    const timeText = (fields[1] ?? '').trim();
    const time = timeText !== '' && Number.isFinite(Number(timeText)) ? Number(timeText) : null;
    if (time !== null && this.cycle.time !== null && time !== this.cycle.time) {
      const ended = fixOfCycle(this.cycle);
      if (ended) {
        if (this.cycle.seenFromStart && !this.cycle.given) finished = ended;
        this.previous = ended;
      }
      this.cycle = newCycle(time, true);
    } else if (time !== null && this.cycle.time === null) {
      this.cycle.time = time;
    }

    if (kind === 'RMC') {
      const rmc = readRmc(fields);
      if (rmc) this.cycle.rmc = rmc;
    } else {
      const gga = readGga(fields);
      if (gga) this.cycle.gga = gga;
    }
    if (this.cycle.rmc && this.cycle.gga && !this.cycle.given) {
      this.cycle.given = true;
      return fixOfCycle(this.cycle);
    }
    return finished;
  }

  /** The fix of the newest cycle that has one, finished or not. */
  latest(): Fix | null {
    return fixOfCycle(this.cycle) ?? this.previous;
  }
}

/** The fix a whole text gives: its newest cycle's. */
export function parseNmeaPosition(text: string): Fix | null {
  const reader = new NmeaCycleReader();
  for (const line of text.split(/[\r\n]+/)) reader.addLine(line);
  return reader.latest();
}
