// Reads a position from NMEA 0183 text: the last valid RMC, else the last valid GGA. Lines with a
// wrong checksum are skipped; a line without one is taken as it is.

export interface Fix {
  lat: number;
  lon: number;
  /** Metres; only when known. */
  acc?: number;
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

/** A ddmm.mmmm coordinate with its hemisphere; null when unreadable or its minutes reach 60. */
function coordinate(value: string | undefined, hemisphere: string | undefined, limit: number): number | null {
  if (value === undefined || value.trim() === '' || !/^\d+(\.\d*)?$/.test(value.trim())) return null;
  const v = Number(value);
  const degrees = Math.floor(v / 100);
  const minutes = v - 100 * degrees;
  if (minutes >= 60) return null;
  const magnitude = degrees + minutes / 60;
  if (magnitude > limit) return null;
  const h = (hemisphere ?? '').trim().toUpperCase();
  return h === 'S' || h === 'W' ? -magnitude : magnitude;
}

/** A fix that counts: both coordinates, in range, not both zero. */
export function isValidFix(lat: number | null, lon: number | null): boolean {
  if (lat === null || lon === null || !Number.isFinite(lat) || !Number.isFinite(lon)) return false;
  if (Math.abs(lat) > 90 || Math.abs(lon) > 180) return false;
  return !(lat === 0 && lon === 0);
}

export function parseNmeaPosition(text: string): Fix | null {
  let rmc: Fix | null = null;
  let gga: Fix | null = null;
  for (const raw of text.split(/[\r\n]+/)) {
    const line = raw.trim();
    if (!line.startsWith('$') || !checksumPasses(line)) continue;
    const star = line.lastIndexOf('*');
    const fields = line.slice(1, star < 0 ? undefined : star).split(',');
    const kind = (fields[0] ?? '').slice(-3).toUpperCase();
    if (kind === 'RMC' && fields[2] === 'A') {
      const lat = coordinate(fields[3], fields[4], 90);
      const lon = coordinate(fields[5], fields[6], 180);
      if (isValidFix(lat, lon)) rmc = {lat: lat as number, lon: lon as number};
    } else if (kind === 'GGA') {
      const quality = Number(fields[6]);
      if (!(fields[6] ?? '').trim() || !Number.isFinite(quality) || quality <= 0) continue;
      const lat = coordinate(fields[2], fields[3], 90);
      const lon = coordinate(fields[4], fields[5], 180);
      if (!isValidFix(lat, lon)) continue;
      const fix: Fix = {lat: lat as number, lon: lon as number};
      const hdop = Number(fields[8]);
      if ((fields[8] ?? '').trim() !== '' && Number.isFinite(hdop) && hdop >= 0) fix.acc = hdop * 5;
      gga = fix;
    }
  }
  return rmc ?? gga;
}
