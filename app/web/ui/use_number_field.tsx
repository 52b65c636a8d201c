// A number field read by its rule as it is typed: the text stays as typed, the value is there only
// while the text is one the rule takes, and the reason it is not stands under the field.
//
//   const port = useNumberField({...PORT_RULE, blank: 10110});
//   <label>Port<input {...port.inputProps} /></label>
//   {port.problemLine}
//   <button disabled={port.value === null}>…

import {type ChangeEvent, type ReactElement, useId, useState} from 'react';

import {type NumberRule, readNumberField} from '../base/number_field';
import {FieldProblem, fieldProblemProps} from './FieldProblem';

export interface NumberField {
  text: string;
  /** What the field holds, or null while it holds what the rule refuses. */
  value: number | null;
  problem: string | null;
  /** Puts a text in the field (a value found elsewhere, a stored one). */
  setText: (text: string) => void;
  inputProps: {
    type: 'number';
    inputMode: 'numeric' | 'decimal';
    min: number;
    max: number;
    step: number | 'any';
    value: string;
    onChange: (event: ChangeEvent<HTMLInputElement>) => void;
    'aria-invalid'?: boolean;
    'aria-describedby'?: string;
  };
  problemLine: ReactElement;
}

export function useNumberField(rule: NumberRule, initial = '', onValue?: (value: number | null) => void): NumberField {
  const [text, setTextState] = useState(initial);
  // The browser's word that the field holds text that is no number: its value then reads empty.
  const [badInput, setBadInput] = useState(false);
  const id = useId();
  const read = readNumberField(text, rule, badInput);
  const problem = read.ok ? null : read.problem;
  const value = read.ok ? read.value : null;
  const take = (next: string, bad: boolean) => {
    setTextState(next);
    setBadInput(bad);
    const nextRead = readNumberField(next, rule, bad);
    if (nextRead.ok) onValue?.(nextRead.value);
  };
  return {
    text,
    value: problem === null ? value : null,
    problem,
    setText: (next) => take(next, false),
    inputProps: {
      type: 'number',
      inputMode: rule.whole ? 'numeric' : 'decimal',
      min: rule.min,
      max: rule.max,
      step: rule.whole ? 1 : 'any',
      value: text,
      onChange: (event) => take(event.target.value, event.target.validity.badInput),
      ...fieldProblemProps(id, problem),
    },
    problemLine: <FieldProblem id={id} problem={problem} />,
  };
}
