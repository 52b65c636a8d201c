// How a screen's controls are drawn, read from the rendered page: controls left with the
// browser's own grey face or bevelled edges, labels whose words run into their field, and
// controls of one row that touch.

import type {Locator, Page} from 'playwright-core';

/** What the browser draws for a control nobody styled: its grey face and outset or inset edges. */
export const unstyledControls = (page: Page) =>
  page.evaluate(() =>
    [
      ...document.querySelectorAll(
        'button, input:not([type="checkbox"]):not([type="radio"]):not([type="range"]), select, textarea',
      ),
    ]
      .filter((element) => element.getBoundingClientRect().width > 0)
      .filter((element) => {
        const style = getComputedStyle(element);
        return ['outset', 'inset'].includes(style.borderTopStyle) || style.backgroundColor === 'rgb(239, 239, 239)';
      })
      .map((element) => (element.textContent || element.getAttribute('placeholder') || element.outerHTML).slice(0, 60)),
  );

/**
 * Labels whose own text runs into the field they name (no gap between them), whether the label
 * holds its field or names it by its id.
 */
export const touchingLabels = (page: Page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('label')].flatMap((label) => {
      const field = label.control;
      if (!field || ['checkbox', 'radio'].includes(field.getAttribute('type') ?? '')) return [];
      if (field.getBoundingClientRect().width === 0) return [];
      const text = [...label.childNodes].find((node) => node.nodeType === Node.TEXT_NODE && node.textContent?.trim());
      if (!text) return [];
      const range = document.createRange();
      range.selectNodeContents(text);
      const words = range.getBoundingClientRect();
      const box = field.getBoundingClientRect();
      const apart = box.top - words.bottom >= 4 || box.left - words.right >= 4 || words.top - box.bottom >= 4;
      return apart ? [] : [(text.textContent ?? '').trim()];
    }),
  );

/**
 * The pairs of visible elements inside `within` whose boxes touch or overlap (less than 4 px
 * apart); an element and one inside it are not a pair, nor is anything inside a closed fold.
 */
export const touchingControls = (within: Locator, selector = 'button') =>
  within.evaluate((root, selector) => {
    const shown = (element: Element) => {
      const fold = element.parentElement?.closest('details');
      return !fold || fold.open || (element.parentElement === fold && element.tagName === 'SUMMARY');
    };
    const boxes = [...root.querySelectorAll(selector)]
      .filter(shown)
      .map((element) => ({element, name: (element.textContent ?? '').trim(), box: element.getBoundingClientRect()}))
      .filter(({box}) => box.width > 0);
    const near = (a: DOMRect, b: DOMRect) =>
      a.left < b.right + 4 && b.left < a.right + 4 && a.top < b.bottom + 4 && b.top < a.bottom + 4;
    const nested = (a: Element, b: Element) => a.contains(b) || b.contains(a);
    return boxes.flatMap((a, i) =>
      boxes
        .slice(i + 1)
        .flatMap((b) => (!nested(a.element, b.element) && near(a.box, b.box) ? [`${a.name} | ${b.name}`] : [])),
    );
  }, selector);
