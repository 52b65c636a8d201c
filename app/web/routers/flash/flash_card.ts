// The flash card's flow: checking the router and the signed manifest, then installing (or only
// checking everything on the router), following the router until it answers as Saltwhistler OS.
// Each state is reported as it is reached; use_flash_card.ts keeps them for the card.

import {resolveWorkerBase} from '../../cloud/cloud_call';
import {hubLiteConfigText} from '../agent/config_text';
import type {RouterCloudOptions} from '../cloud_calls';
import {vesselOf} from '../cloud_calls';
import {hubDoor} from '../hub_door';
import {resolveRouterCredentials} from '../records/credentials';
import {routerVendorSwitch} from '../records/os_detection';
import {routerVessel, type VesselDevice} from '../vessel_access';
import {carriedAcross, checkRouterOsFlash, flashRefusal, flashRouterOs, uplinkRoleFor, waitForRouterOs} from './flash';
import type {ManifestSources, RouterOsManifest} from './manifest';
import type {RouterProbe} from './probe';
import {FLASH_TEXTS} from './texts';

export type FlashCardState =
  | {kind: 'idle'}
  | {kind: 'checking'}
  | {kind: 'ready'; probe: RouterProbe; manifest: RouterOsManifest}
  | {kind: 'working'; text: string}
  | {kind: 'done'; ok: boolean; text: string};

export interface FlashContext extends RouterCloudOptions {
  canChangeHubSettings: boolean;
  sources?: ManifestSources;
}

/** From idle: the checks before anything is offered; ends ready or done. */
export async function checkFlashCard(
  device: VesselDevice,
  context: FlashContext,
  report: (state: FlashCardState) => void,
): Promise<void> {
  const credentials = device.id ? await resolveRouterCredentials(device.id, context) : null;
  const refused = flashRefusal({
    canChangeHubSettings: context.canChangeHubSettings,
    host: device.netHost,
    password: credentials?.password,
  });
  if (refused) return report({kind: 'done', ok: false, text: refused});
  report({kind: 'checking'});
  const checked = await checkRouterOsFlash((device.netHost ?? '').trim(), credentials?.password ?? '', context.sources);
  report(checked.ok ? {kind: 'ready', ...checked.value} : {kind: 'done', ok: false, text: checked.error});
}

export interface InstallChoice {
  dryRun: boolean;
  /** The Wi-Fi question's answer, when the router's internet comes over Wi-Fi. */
  uplink?: 'lan' | 'wan' | null;
}

/** From ready: runs the checks only, or installs and follows the router until it answers. */
export async function installFromFlashCard(
  device: VesselDevice,
  ready: {probe: RouterProbe; manifest: RouterOsManifest},
  choice: InstallChoice,
  context: FlashContext,
  report: (state: FlashCardState) => void,
  signal?: AbortSignal,
): Promise<void> {
  const credentials = await resolveRouterCredentials(device.id, context);
  const password = credentials?.password;
  if (!password) return report({kind: 'done', ok: false, text: FLASH_TEXTS.noPassword});
  report({kind: 'working', text: choice.dryRun ? FLASH_TEXTS.workingDryRun : FLASH_TEXTS.workingFlash});
  let hubLiteConfig = '';
  if (!choice.dryRun) {
    const minted = await hubDoor().enrollDeviceToken(device.id, context);
    if (!minted.ok) return report({kind: 'done', ok: false, text: minted.error || FLASH_TEXTS.couldNotConnect});
    const built = hubLiteConfigText({
      vid: vesselOf(context) ?? '',
      deviceId: device.id,
      token: minted.token,
      workerBase: resolveWorkerBase(context.workerBase),
      gpsIntervalSec: device.netGpsPollSec ?? null,
      modemIntervalSec: device.netPollSec ?? null,
      relay: true,
    });
    if (!built.ok) return report({kind: 'done', ok: false, text: built.error});
    hubLiteConfig = built.value;
  }
  const flashed = await flashRouterOs({
    host: (device.netHost ?? '').trim(),
    password,
    board: ready.probe.board,
    manifest: ready.manifest,
    uplinkRole: uplinkRoleFor(ready.probe, choice.uplink ?? null),
    dryRun: choice.dryRun,
    hubLiteConfig,
  });
  if (!flashed.ok) return report({kind: 'done', ok: false, text: flashed.error});
  if (choice.dryRun)
    return report({kind: 'done', ok: true, text: FLASH_TEXTS.dryRunPassed(carriedAcross(flashed.value))});
  // The flash started: the router now carries its new cloud key.
  routerVessel().updateDevice(device.id, {netAgentEnrolled: true});
  report({kind: 'working', text: FLASH_TEXTS.installing(ready.manifest.version)});
  const found = await waitForRouterOs(device, signal);
  if (signal?.aborted) return;
  if (found === null) return report({kind: 'done', ok: false, text: FLASH_TEXTS.notYet});
  const change = routerVendorSwitch(device, found);
  if (change) routerVessel().updateDevice(device.id, change);
  const firmware =
    change?.netFirmware ?? (found.verdict === 'saltwhistler' ? `Saltwhistler OS ${found.os.version}` : '');
  report({kind: 'done', ok: true, text: FLASH_TEXTS.nowRuns(firmware || 'Saltwhistler OS')});
}
