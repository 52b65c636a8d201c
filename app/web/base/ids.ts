// Ids of the records the front end makes itself: "ovi_", the record's kind and 9 random
// characters of a base-36 number, so that the kind can be read from the id.

/** The kinds of record the front end makes ids for. */
export type RecordKind = 'gps' | 'net' | 'sh' | 'lt';

const RANDOM_LENGTH = 9;

/** 9 characters of a random base-36 number. */
export function randomIdPart(random: () => number = Math.random): string {
  let part = '';
  while (part.length < RANDOM_LENGTH) part += Math.floor(random() * 36).toString(36);
  return part;
}

/** A new record id, "ovi_{kind}_" and 9 random characters: "ovi_gps_k3v9x0a1b". */
export function newRecordId(kind: RecordKind, random: () => number = Math.random): string {
  return `${recordIdPrefix(kind)}${randomIdPart(random)}`;
}

export function recordIdPrefix(kind: RecordKind): string {
  return `ovi_${kind}_`;
}
