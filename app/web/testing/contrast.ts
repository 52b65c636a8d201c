// What a person can read on the page as it is drawn: the contrast of every visible piece of text
// against the colours really behind it (4.5:1), and of every button's and field's boundary against
// what it sits on (3:1), computed in the page from the rendered styles; and whether an element is
// in the window without scrolling and not covered by another.

import type {Locator, Page} from 'playwright-core';

export interface ContrastProblem {
  what: string;
  text: string;
  ratio: number;
  needed: number;
}

/** The page function: self-contained, it runs in the browser. */
function findContrastProblems(rootSelector: string): ContrastProblem[] {
  type Rgba = [number, number, number, number];
  const parse = (text: string): Rgba[] =>
    [...text.matchAll(/rgba?\(([^)]+)\)/g)].map((m) => {
      const parts = (m[1] ?? '')
        .split(/[ ,/]+/)
        .filter(Boolean)
        .map(Number);
      return [parts[0] ?? 0, parts[1] ?? 0, parts[2] ?? 0, parts[3] ?? 1];
    });
  const over = (top: Rgba, under: Rgba): Rgba => {
    const a = top[3];
    return [top[0] * a + under[0] * (1 - a), top[1] * a + under[1] * (1 - a), top[2] * a + under[2] * (1 - a), 1];
  };
  const channel = (v: number) => {
    const c = v / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  const luminance = (c: Rgba) => 0.2126 * channel(c[0]) + 0.7152 * channel(c[1]) + 0.0722 * channel(c[2]);
  const ratio = (a: Rgba, b: Rgba) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
    return (hi + 0.05) / (lo + 0.05);
  };
  // Every colour an element's own background can show: its colour, or each stop of a gradient.
  const ownFills = (element: Element): Rgba[] => {
    const style = getComputedStyle(element);
    const stops = style.backgroundImage.includes('gradient') ? parse(style.backgroundImage) : [];
    if (stops.length > 0) return stops;
    const [colour] = parse(style.backgroundColor);
    return colour && colour[3] > 0 ? [colour] : [];
  };
  // The colours behind an element: its own fills and its ancestors', blended down to the page.
  const behind = (element: Element | null): Rgba[] => {
    if (!element) return [[255, 255, 255, 1]];
    const fills = ownFills(element);
    if (fills.length === 0) return behind(element.parentElement);
    const opaque = fills.every((f) => f[3] >= 1);
    if (opaque) return fills;
    const under = behind(element.parentElement);
    return fills.flatMap((f) => under.map((u) => over(f, u)));
  };
  const visible = (element: Element) => {
    const box = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    return box.width > 0 && box.height > 0 && style.visibility !== 'hidden' && Number(style.opacity) > 0.1;
  };
  const disabled = (element: Element) => element.closest(':disabled, [aria-disabled="true"]') !== null;
  const problems: ContrastProblem[] = [];
  const root = document.querySelector(rootSelector) ?? document.body;
  const describe = (element: Element) =>
    `${element.tagName.toLowerCase()}${element.className ? `.${String(element.className).split(' ').join('.')}` : ''}`;

  // Text: every element that holds a text node of its own.
  for (const element of root.querySelectorAll('*')) {
    if (!visible(element) || disabled(element)) continue;
    if (element.closest('.mini-map, svg, canvas, [aria-hidden="true"]')) continue;
    const own = [...element.childNodes]
      .filter((node) => node.nodeType === Node.TEXT_NODE)
      .map((node) => node.textContent?.trim() ?? '')
      .join(' ')
      .trim();
    // Emoji and symbols alone are pictures, not text.
    if (!/[\p{L}\p{N}]/u.test(own)) continue;
    const style = getComputedStyle(element);
    const [colour] = parse(style.color);
    if (!colour) continue;
    const backs = behind(element);
    const worst = Math.min(...backs.map((back) => ratio(over(colour, back), back)));
    if (worst < 4.5)
      problems.push({what: describe(element), text: own.slice(0, 60), ratio: +worst.toFixed(2), needed: 4.5});
  }

  // Controls: the boundary a person sees (its border, else its own fill) against what is behind it.
  for (const control of root.querySelectorAll(
    'button, input:not([type="range"]):not([type="checkbox"]):not([type="radio"]), select, textarea',
  )) {
    if (!visible(control) || disabled(control)) continue;
    if (control.closest('.mini-map')) continue;
    const style = getComputedStyle(control);
    const backs = behind(control.parentElement);
    const [border] = parse(style.borderTopColor);
    const hasBorder = Number.parseFloat(style.borderTopWidth) > 0 && border !== undefined && border[3] > 0;
    const edges =
      hasBorder && border
        ? backs.map((back) => over(border, back))
        : ownFills(control).flatMap((f) => backs.map((back) => over(f, back)));
    // A control drawn as plain text (a link, a tab) has no boundary: its text carries it.
    if (edges.length === 0) continue;
    const worst = Math.min(...edges.flatMap((edge) => backs.map((back) => ratio(edge, back))));
    if (worst < 3) {
      problems.push({
        what: describe(control),
        text: (control.textContent ?? control.getAttribute('aria-label') ?? '').trim().slice(0, 60),
        ratio: +worst.toFixed(2),
        needed: 3,
      });
    }
  }
  return problems;
}

/** The text and controls under `rootSelector` that a person cannot read well enough. */
export async function contrastProblems(page: Page, rootSelector = 'body'): Promise<ContrastProblem[]> {
  // The colours at rest: a fade or pulse caught halfway is no colour anyone reads for long.
  await page.emulateMedia({reducedMotion: 'reduce'});
  return page.evaluate(findContrastProblems, rootSelector);
}

/** Whether the element lies wholly in the window as it is, and is the top element at its centre. */
export async function inSightAndUncovered(locator: Locator): Promise<{inSight: boolean; uncovered: boolean}> {
  return locator.evaluate((element) => {
    const box = element.getBoundingClientRect();
    const inSight = box.top >= 0 && box.left >= 0 && box.bottom <= window.innerHeight && box.right <= window.innerWidth;
    const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return {inSight, uncovered: top !== null && (top === element || element.contains(top))};
  });
}
