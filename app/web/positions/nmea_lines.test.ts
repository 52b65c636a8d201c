// joinNmeaChunk over the ways a feed's reads cut its sentences, and a feed that never ends a line.

import {describe, expect, it} from 'vitest';

import {joinNmeaChunk, PENDING_LINE_CAP} from './nmea_lines';

const GGA = '$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n';
const RMC = '$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n';

function feed(chunks: string[]): {lines: string[]; pending: string} {
  let pending = '';
  const lines: string[] = [];
  for (const chunk of chunks) {
    const joined = joinNmeaChunk(pending, chunk);
    if (joined.lines) lines.push(joined.lines);
    pending = joined.pending;
  }
  return {lines, pending};
}

describe('joinNmeaChunk', () => {
  it.each([
    ['one whole sentence', [GGA], [GGA], ''],
    ['a sentence cut in two reads', [GGA.slice(0, 20), GGA.slice(20)], [GGA], ''],
    ['two sentences and the start of a third', [`${GGA}${RMC}$GP`], [GGA + RMC], '$GP'],
    ['the rest joined to the next read', [`${RMC}$GPG`, `GA${GGA.slice(6)}`], [RMC, GGA], ''],
    ['no line end yet', ['$GPRMC,1'], [], '$GPRMC,1'],
  ])('%s', (_name, chunks, lines, pending) => {
    expect(feed(chunks)).toEqual({lines, pending});
  });

  it('keeps only the tail of a line that never ends, and a sentence after it still arrives whole', () => {
    const noise = 'x'.repeat(2048);
    const {lines, pending} = feed([...Array.from({length: 500}, () => noise), `\n${GGA}`]);
    expect(pending).toBe('');
    expect(lines).toHaveLength(1);
    expect(lines[0]?.length).toBe(PENDING_LINE_CAP + 1 + GGA.length);
    expect(lines[0]?.endsWith(`\n${GGA}`)).toBe(true);
    expect(feed(Array.from({length: 500}, () => noise)).pending).toHaveLength(PENDING_LINE_CAP);
  });
});
