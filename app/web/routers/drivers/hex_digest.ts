// Lower-case hex digests of a text's UTF-8 bytes, as routers' sign-in challenges ask for them.

import {md5} from '@noble/hashes/legacy.js';
import {sha256, sha512} from '@noble/hashes/sha2.js';
import {bytesToHex, utf8ToBytes} from '@noble/hashes/utils.js';

export type DigestName = 'md5' | 'sha256' | 'sha512';

const HASHES = {md5, sha256, sha512};

export function hexDigest(name: DigestName, text: string): string {
  return bytesToHex(HASHES[name](utf8ToBytes(text)));
}
