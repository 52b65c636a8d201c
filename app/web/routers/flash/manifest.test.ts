// The manifest's signature and its checks: the pinned key, another key, a tampered manifest, an
// engine without WebCrypto, a signature the minisign tool made, and what a signed manifest may
// still not ask for.

import {describe, expect, it, vi} from 'vitest';

import {otherSigner, RELEASE_SIGNER} from '../../testing/routers/router_os_key';
import {
  checkRouterOsManifest,
  MANIFEST_TEXTS,
  MAX_IMAGE_BYTES,
  parseRouterOsManifest,
  ROUTER_OS_BOARDS,
  type RouterOsManifest,
} from './manifest';
import {BUILT_IN_KEY, VERIFY_TEXTS, verifyRouterOsManifest} from './minisign';
import vector from './minisign_vector.json';

const bytes = (text: string) => new TextEncoder().encode(text);
const MANIFEST = '{"board":"glinet,gl-x750"}\n';

describe('verifyRouterOsManifest', () => {
  it("passes a manifest signed with the build's pinned test key", async () => {
    expect(BUILT_IN_KEY.keyId).toBe(RELEASE_SIGNER.keyId);
    expect(await verifyRouterOsManifest(bytes(MANIFEST), RELEASE_SIGNER.sign(MANIFEST))).toBeNull();
  });

  it('passes the legacy signature the minisign tool made, and reads the prehashed one as unreadable', async () => {
    const pinned = {key: vector.publicKey, keyId: vector.keyId};
    expect(await verifyRouterOsManifest(bytes(vector.manifest), vector.legacySignature, pinned)).toBeNull();
    expect(await verifyRouterOsManifest(bytes(`${vector.manifest} `), vector.legacySignature, pinned)).toBe(
      VERIFY_TEXTS.doesNotVerify,
    );
    expect(await verifyRouterOsManifest(bytes(vector.manifest), vector.prehashedSignature, pinned)).toBe(
      VERIFY_TEXTS.unreadableSignature,
    );
  });

  it('refuses a signature by another key by its key number, before any cryptography', async () => {
    const subtle = {importKey: vi.fn(), verify: vi.fn()} as unknown as SubtleCrypto;
    expect(await verifyRouterOsManifest(bytes(MANIFEST), otherSigner().sign(MANIFEST), BUILT_IN_KEY, subtle)).toBe(
      VERIFY_TEXTS.otherKey,
    );
    expect(subtle.importKey).not.toHaveBeenCalled();
  });

  it('refuses another key that carries the release key number, and a tampered manifest', async () => {
    expect(await verifyRouterOsManifest(bytes(MANIFEST), otherSigner(true).sign(MANIFEST))).toBe(
      VERIFY_TEXTS.doesNotVerify,
    );
    const tampered = MANIFEST.replace('x750', 'x300');
    expect(await verifyRouterOsManifest(bytes(tampered), RELEASE_SIGNER.sign(MANIFEST))).toBe(
      VERIFY_TEXTS.doesNotVerify,
    );
  });

  it('cannot check without WebCrypto, or when it throws, and then it will not flash', async () => {
    expect(await verifyRouterOsManifest(bytes(MANIFEST), RELEASE_SIGNER.sign(MANIFEST), BUILT_IN_KEY, null)).toBe(
      VERIFY_TEXTS.cannotCheck,
    );
    const broken = {importKey: () => Promise.reject(new Error('NotSupportedError'))} as unknown as SubtleCrypto;
    expect(await verifyRouterOsManifest(bytes(MANIFEST), RELEASE_SIGNER.sign(MANIFEST), BUILT_IN_KEY, broken)).toBe(
      VERIFY_TEXTS.cannotCheck,
    );
  });

  it.each([
    [{key: '', keyId: RELEASE_SIGNER.keyId}, VERIFY_TEXTS.notPinned],
    [{key: RELEASE_SIGNER.keyLine, keyId: '0000000000000000'}, VERIFY_TEXTS.notPinned],
    [{key: 'RWQ=', keyId: RELEASE_SIGNER.keyId}, VERIFY_TEXTS.notPinned],
  ])('refuses a built-in key that is not the pinned one: %j', async (pinned, sentence) => {
    expect(await verifyRouterOsManifest(bytes(MANIFEST), RELEASE_SIGNER.sign(MANIFEST), pinned)).toBe(sentence);
  });

  it.each(['', 'untrusted comment: x\n', 'untrusted comment: x\nnot base64!\n', 'RWQ=\n'])(
    'cannot read the signature %j',
    async (signature) => {
      expect(await verifyRouterOsManifest(bytes(MANIFEST), signature)).toBe(VERIFY_TEXTS.unreadableSignature);
    },
  );
});

describe('the manifest', () => {
  const PREFIX = 'https://releases.example/router-os/download/';
  const entry = ROUTER_OS_BOARDS[1]!;
  const good: RouterOsManifest = {
    profile: 'hub-lite',
    board: 'glinet,gl-x750',
    version: '1.4.0',
    image: `${PREFIX}v1.4.0/sw-os.bin`,
    sha256: 'ab'.repeat(32),
    size: 7340032,
  };
  const check = (change: Partial<RouterOsManifest>, board = 'glinet,gl-x750') =>
    checkRouterOsManifest({...good, ...change}, entry, board, PREFIX);

  it('passes a manifest for this board under the releases, up to exactly 64 MiB', () => {
    expect(check({})).toBeNull();
    expect(check({size: MAX_IMAGE_BYTES})).toBeNull();
  });

  it.each([
    [{}, 'glinet,gl-mt300n-v2', MANIFEST_TEXTS.otherBoard('glinet,gl-x750', 'glinet,gl-mt300n-v2')],
    [{profile: 'full'}, undefined, MANIFEST_TEXTS.otherBuild],
    [{image: `${PREFIX}v1.4.0/../../evil.bin`}, undefined, MANIFEST_TEXTS.outsideReleases],
    [{image: `${PREFIX}v1.4.0/%2e%2e/%2e%2e/evil.bin`}, undefined, MANIFEST_TEXTS.outsideReleases],
    [{image: 'https://elsewhere.example/router-os/download/x.bin'}, undefined, MANIFEST_TEXTS.outsideReleases],
    [{image: PREFIX.replace('https', 'http')}, undefined, MANIFEST_TEXTS.outsideReleases],
    [{sha256: 'AB'.repeat(32)}, undefined, MANIFEST_TEXTS.noChecksum],
    [{sha256: 'ab'.repeat(31)}, undefined, MANIFEST_TEXTS.noChecksum],
    [{size: MAX_IMAGE_BYTES + 1}, undefined, MANIFEST_TEXTS.implausibleSize],
    [{size: 0}, undefined, MANIFEST_TEXTS.implausibleSize],
  ])('refuses %j on board %s', (change, board, sentence) => {
    expect(check(change, board)).toBe(sentence);
  });

  it('reads the five texts and an integer size, and nothing less', () => {
    expect(parseRouterOsManifest(JSON.stringify({...good, hubLite: '0.16.0'}))).toEqual({...good, hubLite: '0.16.0'});
    expect(parseRouterOsManifest(JSON.stringify({...good, size: 1.5}))).toBeNull();
    expect(parseRouterOsManifest(JSON.stringify({...good, version: ''}))).toBeNull();
    expect(parseRouterOsManifest('[1]')).toBeNull();
    expect(parseRouterOsManifest('not json')).toBeNull();
  });
});
