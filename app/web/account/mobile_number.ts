// The account's mobile number: the dial codes offered, how a saved number splits into a code and
// its digits, and how typed input becomes a number in international form.
//
//   splitSavedNumber('+353871234567')   // {code: '+353', digits: '871234567'}
//   normalizeMobileInput('15551234567', '+1')   // '+15551234567'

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

/** The number to save: "" for an empty field, a plus sign and 7–15 digits, or null when invalid. */
export function normalizeMobileInput(input: string, code: string): string | null {
  const text = input.trim();
  if (text === '') return '';
  if (text.startsWith('+')) {
    const digits = digitsOf(text);
    return valid(digits) ? `+${digits}` : null;
  }
  const codeDigits = digitsOf(code);
  const digits = digitsOf(text);
  if (digits === '') return null;
  const all = digits.startsWith(codeDigits) && digits.length > codeDigits.length ? digits : codeDigits + digits;
  return valid(all) ? `+${all}` : null;
}
