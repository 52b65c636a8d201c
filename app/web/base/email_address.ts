// Whether a text is shaped like an e-mail address a person can receive mail at: one "@" between a
// local part of letters, digits and the usual marks, and a domain of at least two labels whose
// last is letters. Letters of any script count; symbols such as emoji do not, since no mail system
// takes them. The sign-in form and every field that names a person by address use this one rule.

const LOCAL = /^[\p{L}\p{N}!#$%&'*+/=?^_`{|}~-]+(\.[\p{L}\p{N}!#$%&'*+/=?^_`{|}~-]+)*$/u;
const LABEL = /^[\p{L}\p{N}]([\p{L}\p{N}-]{0,61}[\p{L}\p{N}])?$/u;
const TOP_LABEL = /^\p{L}{1,63}$/u;

/** The longest address mail systems take. */
export const EMAIL_MAX = 254;

export function isEmailAddress(text: string): boolean {
  const address = text.trim();
  if (address.length > EMAIL_MAX) return false;
  const at = address.lastIndexOf('@');
  if (at <= 0) return false;
  const local = address.slice(0, at);
  const labels = address.slice(at + 1).split('.');
  return (
    local.length <= 64 &&
    LOCAL.test(local) &&
    labels.length >= 2 &&
    labels.every((label) => LABEL.test(label)) &&
    TOP_LABEL.test(labels[labels.length - 1] ?? '')
  );
}
