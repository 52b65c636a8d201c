/** The product's name as every screen shows it. */
export const PRODUCT_NAME = 'Saltwhistler';

/** The front end's own version and build, compared with the update manifest. */
export const APP_VERSION = '1.0.119';
export const BUILD_ID = '53dace4';
