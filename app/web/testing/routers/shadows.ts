// Root passwords as a fake router stores them: ciphers that OpenSSL made (the crypt vectors), so a
// fake never checks a sign-in with the front end's own crypt.

import vectors from '../../routers/drivers/crypt_vectors.json';

/** The OpenSSL cipher of `password` under `salt` ("$5$abc"), from the committed vectors. */
export function shadowOf(password: string, salt: string): string {
  const found = vectors.find((v) => v.password === password && v.salt === salt);
  if (!found) throw new Error(`No OpenSSL vector for ${JSON.stringify(password)} under ${salt}.`);
  return found.crypt;
}

/** The fakes' usual admin password and the router's cipher of it. */
export const ADMIN_PASSWORD = 'goodlife';
export const ADMIN_SHADOW = shadowOf(ADMIN_PASSWORD, '$5$abc');
