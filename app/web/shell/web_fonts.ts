// The page declares its web-font stylesheet for print only, so that a font service that does not
// answer (an uplink that drops packets) holds up nothing; once the stylesheet has arrived it
// applies to the screen. Until then, and if it never arrives, the theme's fallback fonts show.

export function applyWebFontsWhenLoaded(doc: Document = document): void {
  const link = doc.querySelector<HTMLLinkElement>('link[data-web-fonts]');
  if (!link) return;
  const apply = () => {
    link.media = 'all';
  };
  if (link.sheet) apply();
  else link.addEventListener('load', apply, {once: true});
}
