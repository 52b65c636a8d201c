// crypt(3) against vectors that OpenSSL made (testing/routers/make_crypt_vectors.sh): a digest that
// differs by one character is a router that refuses every sign-in.

import {describe, expect, it} from 'vitest';

import {crypt, customRounds, ROUNDS_MAX, ROUNDS_MIN} from './crypt';
import vectors from './crypt_vectors.json';

describe('crypt', () => {
  it.each(vectors)('$salt of "$password" is $crypt', ({password, salt, crypt: expected}) => {
    expect(crypt(password, salt)).toBe(expected);
  });

  it('covers the three schemes, long salts, rounds below the minimum and custom rounds', () => {
    const salts = new Set(vectors.map((v) => v.salt));
    expect(['$1$', '$5$', '$6$'].every((scheme) => [...salts].some((s) => s.startsWith(scheme)))).toBe(true);
    expect(salts).toContain('$6$saltsaltsaltsaltTOOLONG');
    expect(salts).toContain('$5$rounds=800$lowrounds');
    expect(vectors.find((v) => v.salt === '$5$rounds=800$lowrounds')?.crypt).toMatch(/^\$5\$rounds=1000\$lowrounds\$/);
  });

  it.each(['$2a$10$abcdefghijklmnopqrstuv', '$y$j9T$salt', 'abc', ''])('refuses the salt %j', (salt) => {
    expect(() => crypt('goodlife', salt)).toThrow(
      `Unsupported crypt salt (expected $1$/$5$/$6$): ${salt.slice(0, 4)}…`,
    );
  });

  it.each([
    ['rounds=800$x', ROUNDS_MIN],
    ['rounds=1000$x', 1000],
    ['rounds=20000$x', 20000],
    ['rounds=9999999999$x', ROUNDS_MAX],
  ])('clamps %s to %i rounds', (rest, rounds) => {
    expect(customRounds(rest)).toEqual({rounds, rest: 'x'});
  });

  it('reads a malformed rounds prefix as part of the salt, as glibc does', () => {
    expect(customRounds('rounds=abc$x')).toBeNull();
    expect(crypt('x', '$5$rounds=abc$x')).toMatch(/^\$5\$rounds=abc\$/);
  });
});
