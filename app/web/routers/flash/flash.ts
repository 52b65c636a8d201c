// Replacing a GL.iNet router's firmware with Saltwhistler OS: who may, the checks before anything
// is sent (the router's board over SSH, the signed manifest), the flash command with its agent
// configuration carried across, and the wait until the router answers as Saltwhistler OS.

import {config} from '../../base/config';
import {messageOf} from '../../base/errors';
import {failed, type Outcome, succeeded} from '../../base/outcome';
import {invokeNative} from '../../platform/bridge';
import {isDesktopShell} from '../../platform/hosts';
import {forgetHubLitePort} from '../agent/agent_port';
import {type Detection, detectRouterOs} from '../records/os_detection';
import {boardEntry, fetchRouterOsManifest, type ManifestSources, type RouterOsManifest} from './manifest';
import {probeRouterOs, type RouterProbe} from './probe';
import {FLASH_TEXTS} from './texts';

export type UplinkRole = 'lan' | 'wan' | '';

/** The role sent for the router's uplink: only a Wi-Fi uplink has one ("wan" unless chosen "lan"). */
export function uplinkRoleFor(probe: RouterProbe, chosen: 'lan' | 'wan' | null = null): UplinkRole {
  return probe.wifiUplink === null ? '' : (chosen ?? 'wan');
}

export interface FlashEligibility {
  canChangeHubSettings: boolean;
  host: string | undefined;
  password: string | null | undefined;
}

/** Why this member cannot flash this router from here; null when they can. */
export function flashRefusal({canChangeHubSettings, host, password}: FlashEligibility): string | null {
  if (!canChangeHubSettings) return FLASH_TEXTS.noPermission;
  if (!isDesktopShell()) return FLASH_TEXTS.needsDesktopOnLan;
  if (!host?.trim()) return FLASH_TEXTS.noAddress;
  if (!password) return FLASH_TEXTS.noPasswordUpdate;
  return null;
}

export interface FlashCheck {
  probe: RouterProbe;
  manifest: RouterOsManifest;
}

/** The router's board and the signed manifest for it, checked: what the ready card offers. */
export async function checkRouterOsFlash(
  host: string,
  password: string,
  sources: ManifestSources = {},
): Promise<Outcome<FlashCheck>> {
  const probed = await probeRouterOs(host, password);
  if (!probed.ok) return probed;
  const probe = probed.value;
  if (probe.alreadySwOs) return failed(FLASH_TEXTS.alreadySwOs);
  const entry = boardEntry(probe.board);
  if (!entry) return failed(FLASH_TEXTS.noBuild(probe.board));
  const manifest = await fetchRouterOsManifest(entry, probe.board, sources);
  return manifest.ok ? succeeded({probe, manifest: manifest.value}) : manifest;
}

export interface FlashRequest {
  host: string;
  password: string;
  board: string;
  manifest: RouterOsManifest;
  uplinkRole: UplinkRole;
  dryRun: boolean;
  /** The agent's configuration to carry across; ignored (sent empty) on a dry run. */
  hubLiteConfig: string;
}

/** Runs the flash command; the text after its marker. */
export async function flashRouterOs(request: FlashRequest): Promise<Outcome<string>> {
  if (!isDesktopShell()) return failed(FLASH_TEXTS.needsDesktop);
  if (!request.dryRun && request.hubLiteConfig === '') return failed(FLASH_TEXTS.noCloudKey);
  let answer: string;
  try {
    answer = await invokeNative('sw_os_flash', {
      host: request.host,
      port: null,
      password: request.password,
      board: request.board,
      imageUrl: request.manifest.image,
      sha256: request.manifest.sha256,
      size: request.manifest.size,
      uplinkRole: request.uplinkRole,
      readerSha256: config.routerOs.handoffReaderSha256,
      hubLiteConfig: request.dryRun ? '' : request.hubLiteConfig,
      dryRun: request.dryRun,
    });
  } catch (reason) {
    return failed(messageOf(reason, FLASH_TEXTS.didNotRun));
  }
  const marker = request.dryRun ? 'SW_DRY_RUN_OK' : 'SW_FLASH_STARTED';
  if (!answer.startsWith(marker)) return failed(FLASH_TEXTS.unconfirmed);
  return succeeded(answer.slice(marker.length).trim());
}

/** What a dry run says it would carry across: its lines but the archive listing, joined. */
export function carriedAcross(value: string): string {
  return value
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('tarball:') && !line.startsWith('etc/'))
    .join('; ');
}

export const WAIT_STEP_MS = 15000;
export const WAIT_LIMIT_MS = 15 * 60 * 1000;

function sleep(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal?.aborted) return resolve();
    const timer = setTimeout(done, ms);
    function done() {
      clearTimeout(timer);
      signal?.removeEventListener('abort', done);
      resolve();
    }
    signal?.addEventListener('abort', done, {once: true});
  });
}

/** Waits until the router answers as Saltwhistler OS (15 s between asks, 15 min at most). */
export async function waitForRouterOs(
  device: {id?: string; netHost?: string},
  signal?: AbortSignal,
): Promise<Detection | null> {
  const deadline = Date.now() + WAIT_LIMIT_MS;
  await sleep(WAIT_STEP_MS, signal);
  while (!signal?.aborted && Date.now() < deadline) {
    // While the router reboots neither agent port answers, and the fallback port would stay
    // remembered; the new OS may listen on the other one.
    forgetHubLitePort(device.netHost);
    const detection = await detectRouterOs(device);
    if (detection.verdict === 'saltwhistler') return detection;
    await sleep(WAIT_STEP_MS, signal);
  }
  return null;
}
