// The account's mobile number: the dial codes offered, how a saved number splits into a code and
// its digits, and how typed input becomes a number in international form, read with its country:
// a national number's leading trunk 0 is dropped, and a number that cannot be one of the chosen
// country's is refused with why, never sent somewhere no code would reach.
//
//   splitSavedNumber('+353871234567')   // {code: '+353', digits: '871234567'}
//   readMobileInput('15551234567', '+1')   // {ok: true, number: '+15551234567'}
//   readMobileInput('07700 900123', '+44')   // {ok: true, number: '+447700900123'}
//   readMobileInput('07700 900123', '+1')   // {ok: false, problem: '… isn’t a US or Canadian number …'}

export const DIAL_CODES = [
  ['+1', 'US', 'United States'],
  ['+1', 'CA', 'Canada'],
  ['+52', 'MX', 'Mexico'],
  ['+44', 'GB', 'United Kingdom'],
  ['+61', 'AU', 'Australia'],
  ['+64', 'NZ', 'New Zealand'],
  ['+353', 'IE', 'Ireland'],
  ['+33', 'FR', 'France'],
  ['+49', 'DE', 'Germany'],
  ['+34', 'ES', 'Spain'],
  ['+39', 'IT', 'Italy'],
  ['+31', 'NL', 'Netherlands'],
  ['+32', 'BE', 'Belgium'],
  ['+41', 'CH', 'Switzerland'],
  ['+43', 'AT', 'Austria'],
  ['+351', 'PT', 'Portugal'],
  ['+30', 'GR', 'Greece'],
  ['+45', 'DK', 'Denmark'],
  ['+46', 'SE', 'Sweden'],
  ['+47', 'NO', 'Norway'],
  ['+358', 'FI', 'Finland'],
  ['+48', 'PL', 'Poland'],
  ['+420', 'CZ', 'Czechia'],
  ['+27', 'ZA', 'South Africa'],
  ['+55', 'BR', 'Brazil'],
  ['+54', 'AR', 'Argentina'],
  ['+56', 'CL', 'Chile'],
  ['+57', 'CO', 'Colombia'],
  ['+91', 'IN', 'India'],
  ['+81', 'JP', 'Japan'],
  ['+82', 'KR', 'South Korea'],
  ['+86', 'CN', 'China'],
  ['+65', 'SG', 'Singapore'],
  ['+60', 'MY', 'Malaysia'],
  ['+63', 'PH', 'Philippines'],
  ['+66', 'TH', 'Thailand'],
  ['+62', 'ID', 'Indonesia'],
  ['+971', 'AE', 'United Arab Emirates'],
  ['+972', 'IL', 'Israel'],
  ['+90', 'TR', 'Türkiye'],
] as const;

export const INVALID_NUMBER = 'That doesn’t look like a valid number.';

const digitsOf = (text: string) => text.replace(/\D/g, '');

/** The codes longest first; codes of one length keep their table order. */
const BY_LENGTH = [...DIAL_CODES].sort((a, b) => b[0].length - a[0].length);

export function splitSavedNumber(saved: string | null | undefined): {code: string; digits: string} {
  const text = (saved ?? '').trim();
  if (text === '') return {code: '+1', digits: ''};
  const digits = digitsOf(text);
  if (!text.startsWith('+')) return {code: '+1', digits};
  for (const [code] of BY_LENGTH) {
    const codeDigits = code.slice(1);
    if (digits.startsWith(codeDigits) && digits.length > codeDigits.length) {
      return {code, digits: digits.slice(codeDigits.length)};
    }
  }
  return {code: '+1', digits};
}

export function showSavedNumber(saved: string | null | undefined): string {
  if (!saved || saved.trim() === '') return 'Not set';
  const {code, digits} = splitSavedNumber(saved);
  return `${code} ${digits}`;
}

const valid = (digits: string) => digits.length >= 7 && digits.length <= 15;

/** The countries whose national numbers keep their leading 0 (Italy's fixed lines). */
const KEEPS_LEADING_ZERO = new Set(['+39']);

/** "07700 900123 isn't a US or Canadian number …": a national number of the wrong country. */
export const notNanpNumber = (typed: string) =>
  `${typed} isn’t a US or Canadian number — those have 10 digits after +1 and don’t start with 0. Choose the number’s country, or type it with its + code.`;

export type MobileInput = {ok: true; number: string} | {ok: false; problem: string};

/** The number to save from what was typed under a country code, or why it cannot be one. */
export function readMobileInput(input: string, code: string): MobileInput {
  const text = input.trim();
  if (text === '') return {ok: true, number: ''};
  if (text.startsWith('+')) {
    const digits = digitsOf(text);
    return valid(digits) ? {ok: true, number: `+${digits}`} : {ok: false, problem: INVALID_NUMBER};
  }
  const codeDigits = digitsOf(code);
  let digits = digitsOf(text);
  if (digits === '' || /[^\d\s().\-/]/.test(text) || codeDigits.length + digits.length > 16)
    return {ok: false, problem: INVALID_NUMBER};
  if (code === '+1') {
    // The US and Canada: a leading 1 is the country code; then an area code that starts 2–9.
    const national = digits.length === 11 && digits.startsWith('1') ? digits.slice(1) : digits;
    return /^[2-9]\d{9}$/.test(national)
      ? {ok: true, number: `+1${national}`}
      : {ok: false, problem: notNanpNumber(text)};
  }
  if (digits.startsWith(codeDigits) && digits.length > codeDigits.length + 6) digits = digits.slice(codeDigits.length);
  else if (digits.startsWith('0') && !KEEPS_LEADING_ZERO.has(code)) digits = digits.slice(1);
  const all = codeDigits + digits;
  return valid(all) ? {ok: true, number: `+${all}`} : {ok: false, problem: INVALID_NUMBER};
}
