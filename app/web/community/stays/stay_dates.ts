// Calendar dates and ranges as the stays read and check them ("YYYY-MM-DD", in the device's time
// zone), and times as the stays' and requests' screens show them and their time field takes them.

const DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

/** A real calendar date "YYYY-MM-DD", as days since the epoch; null otherwise. */
export function dayNumber(date: string): number | null {
  const match = DATE.exec(date);
  if (!match) return null;
  const [y, m, d] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const at = Date.UTC(y, m - 1, d);
  const back = new Date(at);
  if (back.getUTCFullYear() !== y || back.getUTCMonth() !== m - 1 || back.getUTCDate() !== d) return null;
  return at / 864e5;
}

export const isDate = (date: string) => dayNumber(date) !== null;

/** Today's date in the device's time zone. */
export function todayOf(now: number): string {
  const d = new Date(now);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

export const nightsBetween = (arrive: string, depart: string) => (dayNumber(depart) ?? 0) - (dayNumber(arrive) ?? 0);

/** "1 night", "2 nights". */
export const plural = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** "Jun 3 – Jun 7 · 4 nights", with the years when either date lies outside the reference year. */
export function rangeText(arrive: string, depart: string, referenceYear: number, nights?: number): string {
  const a = DATE.exec(arrive);
  const d = DATE.exec(depart);
  if (!a || !d) return '';
  const withYear = Number(a[1]) !== referenceYear || Number(d[1]) !== referenceYear;
  const show = (m: RegExpExecArray) => `${MONTHS[Number(m[2]) - 1]} ${Number(m[3])}${withYear ? `, ${m[1]}` : ''}`;
  const shown = nights && nights > 0 ? nights : nightsBetween(arrive, depart);
  return `${show(a)} – ${show(d)} · ${plural(shown, 'night')}`;
}

/** The date checks of a range: from = the first date's name, to = the second's. */
export function rangeProblem(
  first: string,
  second: string,
  today: string,
  names: {from: string; to: string},
): string | null {
  if (!isDate(first)) return `Pick an ${names.from} date.`;
  if (!isDate(second)) return `Pick a ${names.to} date.`;
  if ((dayNumber(first) as number) < (dayNumber(today) as number)) return `The ${names.from} date has already passed.`;
  if ((dayNumber(second) as number) <= (dayNumber(first) as number)) {
    return `The ${names.to} date must be after the ${names.from} date.`;
  }
  return null;
}

/** A time as the screens show it: "Jun 3, 2027, 9:30 AM" in the device's language. */
export const timeOf = (at: number) => new Date(at).toLocaleString([], {dateStyle: 'medium', timeStyle: 'short'});

/** A time as a time field's value, "YYYY-MM-DDTHH:MM" in the device's time zone. */
export function localInput(at: number): string {
  const d = new Date(at);
  const p = (x: number) => String(x).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`;
}
