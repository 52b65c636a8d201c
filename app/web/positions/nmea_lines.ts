// The NMEA listener's chunks joined into whole lines: a chunk holds whatever one read returned, so
// it may end mid-sentence or hold several sentences.

/** An unfinished line longer than this is no sentence (they are at most 82 characters): only its
 * tail is kept, so a feed that never ends a line cannot grow the buffer without bound. */
export const PENDING_LINE_CAP = 1024;

/** The whole lines that `chunk` completes after `pending`, and the unfinished rest. */
export function joinNmeaChunk(pending: string, chunk: string): {lines: string; pending: string} {
  const text = pending + chunk;
  const end = text.lastIndexOf('\n');
  const lines = end < 0 ? '' : text.slice(0, end + 1);
  const rest = end < 0 ? text : text.slice(end + 1);
  return {lines, pending: rest.length > PENDING_LINE_CAP ? rest.slice(-PENDING_LINE_CAP) : rest};
}
