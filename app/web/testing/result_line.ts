// How a test reads a result line as a person and a screen reader meet it: its tone (the colour of
// its sentence) and its role. Anything that is not a ui/ResultLine fails the reading.

import type {ResultTone} from '../ui/ResultLine';

export interface ShownResult {
  tone: ResultTone;
  role: string | null;
}

export function resultLineOf(element: Element): ShownResult {
  if (!element.classList.contains('result-line')) {
    throw new Error(`not a result line: <${element.tagName.toLowerCase()} class="${element.className}">`);
  }
  const tone = element.classList.contains('result-error')
    ? 'error'
    : element.classList.contains('result-ok')
      ? 'ok'
      : 'plain';
  return {tone, role: element.getAttribute('role')};
}
