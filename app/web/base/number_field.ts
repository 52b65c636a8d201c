// A number a person types into a field, read against the field's own range: the value it holds,
// or the one sentence that says why it cannot be used and what would be. The field keeps the text
// as typed; nothing is rewritten to a nearer value behind the person's back.

export interface NumberRule {
  min: number;
  max: number;
  /** Only whole numbers (a port, minutes). */
  whole?: boolean;
  /** What the range counts, after its figures ("minutes", "gallons"). */
  unit?: string;
  /** A blank field is allowed and reads as this value (null: nothing set); absent, a blank is refused. */
  blank?: number | null;
}

export type NumberRead = {ok: true; value: number | null} | {ok: false; problem: string};

/** A TCP or UDP port. */
export const PORT_RULE: NumberRule = {min: 1, max: 65535, whole: true};

/** Decimal figures (with a comma or a point, and an exponent as a number field takes one); no hex. */
const DECIMAL = /^[+-]?(\d+([.,]\d*)?|[.,]\d+)([eE][+-]?\d+)?$/;

const figure = (n: number) => n.toLocaleString('en-US', {maximumFractionDigits: 2, useGrouping: false});

/** "from 1 to 65535" with the rule's unit, and "or leave it blank" when a blank is allowed. */
function rangeOf(rule: NumberRule): string {
  const kind = rule.whole ? 'a whole number' : 'a number';
  const unit = rule.unit ? ` ${rule.unit}` : '';
  const blank = rule.blank !== undefined ? ', or leave it blank' : '';
  return `${kind} from ${figure(rule.min)} to ${figure(rule.max)}${unit}${blank}`;
}

/** Why the typed text cannot be used, in the field's own words; shown beside the field. */
export const numberProblem = {
  blank: (rule: NumberRule) => `Enter ${rangeOf(rule)}.`,
  notNumber: (text: string, rule: NumberRule) =>
    text === ''
      ? `That isn’t a number — enter ${rangeOf(rule)}.`
      : `“${shorten(text)}” isn’t a number — enter ${rangeOf(rule)}.`,
  notWhole: (text: string, rule: NumberRule) => `${shorten(text)} isn’t a whole number — enter ${rangeOf(rule)}.`,
  outOfRange: (text: string, rule: NumberRule) => `${shorten(text)} is out of range — enter ${rangeOf(rule)}.`,
};

/** A long paste is named by its start, so the sentence stays one line's worth. */
function shorten(text: string): string {
  return text.length > 24 ? `${text.slice(0, 24)}…` : text;
}

/**
 * Reads a field's text by its rule. `badInput` is the browser's own word that a number field holds
 * text that is no number (its value then reads as empty).
 */
export function readNumberField(text: string, rule: NumberRule, badInput = false): NumberRead {
  const typed = text.trim();
  if (badInput) return {ok: false, problem: numberProblem.notNumber(typed || text, rule)};
  if (typed === '') {
    return rule.blank !== undefined ? {ok: true, value: rule.blank} : {ok: false, problem: numberProblem.blank(rule)};
  }
  if (!DECIMAL.test(typed)) return {ok: false, problem: numberProblem.notNumber(typed, rule)};
  const value = Number(typed.replace(',', '.'));
  if (!Number.isFinite(value)) return {ok: false, problem: numberProblem.notNumber(typed, rule)};
  if (rule.whole && !Number.isInteger(value)) return {ok: false, problem: numberProblem.notWhole(typed, rule)};
  if (value < rule.min || value > rule.max) return {ok: false, problem: numberProblem.outOfRange(typed, rule)};
  return {ok: true, value};
}
