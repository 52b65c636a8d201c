// The LoRa sensors of a vessel through the station calls: adding (checked before any request),
// listing, renaming, removing and switching an outlet, each answer turned into what to show.

import type {CloudCallOptions} from '../../cloud/cloud_write';
import {
  checkAppKey,
  checkDevEui,
  checkName,
  type LoraSensor,
  type RelayView,
  readLoraList,
  readRelayView,
} from './lora_model';
import {isMissingService, type StationAnswer, stationCall} from './station';
import {LORA_TEXTS as T} from './texts';

const errorOf = (answer: StationAnswer) => answer.error ?? '';

/** What no answer, or a missing service, reads as; null otherwise. */
function commonText(answer: StationAnswer): string | null {
  if (answer.noAnswer) return answer.error === T.signInFirst ? T.signInFirst : T.unreachable;
  if (isMissingService(answer)) return T.notYet;
  return null;
}

function validationText(error: string): string | null {
  if (/^devEui/i.test(error)) return T.devEui;
  if (/^appKey/i.test(error)) return T.appKey;
  if (/^name/i.test(error)) return T.nameTooLong(60);
  return null;
}

function demoText(answer: StationAnswer): string | null {
  return answer.status === 403 && /demo vessel/i.test(errorOf(answer)) ? T.demo : null;
}

/** The field a refusal is about, so the form says it beside that field. */
export type AddField = 'devEui' | 'appKey' | 'model' | 'name';

export type AddOutcome =
  | {kind: 'added'; devEui: string}
  | {kind: 'keys'; text: string}
  | {kind: 'scan'; text: string}
  | {kind: 'error'; text: string; field?: AddField};

/** The add's failure as shown; `keysForm` when the keys form sent it. */
export function addFailure(answer: StationAnswer, vesselHasIt: boolean, keysForm: boolean): AddOutcome {
  const common = commonText(answer);
  if (common) return {kind: 'error', text: common};
  const error = errorOf(answer);
  const status = answer.status ?? 0;
  if (status === 409 && error === 'already_added') {
    return {kind: 'error', text: vesselHasIt ? T.alreadyHere : T.alreadyElsewhere, field: 'devEui'};
  }
  if (status === 404 && error === 'not_ours' && !keysForm) return {kind: 'keys', text: T.notOurs};
  if (
    status === 429 &&
    error === 'rate_limited' &&
    typeof answer.retryAfterSec === 'number' &&
    answer.retryAfterSec > 0
  ) {
    return {kind: 'error', text: T.tooMany(Math.ceil(answer.retryAfterSec / 60))};
  }
  if (status === 409 && error === 'scan_to_add') return {kind: 'scan', text: T.scanToAdd};
  if (status === 400) {
    if (!keysForm && ['appKey_and_claimToken', 'catalog_mismatch', 'unknown_catalog_id'].includes(error))
      return {kind: 'error', text: T.couldNotAdd};
    if (error === 'unknown_catalog_id') return {kind: 'error', text: T.modelGone, field: 'model'};
    if (error === 'weak_app_key') return {kind: 'error', text: T.weakKey, field: 'appKey'};
    if (error === 'tracker_not_for_boats') return {kind: 'error', text: T.tracker};
    const validation = validationText(error);
    if (validation) return {kind: 'error', text: validation};
  }
  if (status === 409 && error === 'eui_registered') return {kind: 'error', text: T.alreadyHere, field: 'devEui'};
  const demo = demoText(answer);
  if (demo) return {kind: 'error', text: demo};
  if (status === 403 && error.startsWith('forbidden')) return {kind: 'error', text: T.addForbidden};
  if (status === 503) return {kind: 'error', text: T.addUnavailable};
  return {kind: 'error', text: T.couldNotAdd};
}

/** `refused`: the cloud keeps the list from this member's role (the panel names the role). */
export type ListOutcome =
  | {ok: true; sensors: LoraSensor[]}
  | {ok: false; missing: boolean; refused: boolean; text: string};

export async function listLoraSensors(vid: string, options: CloudCallOptions = {}): Promise<ListOutcome> {
  const answer = await stationCall('lora/list', {method: 'GET', qs: {vid}}, options);
  if (answer.ok) return {ok: true, sensors: readLoraList(answer)};
  const missing = isMissingService(answer);
  const refused = answer.status === 403 && errorOf(answer).startsWith('forbidden') && demoText(answer) === null;
  return {ok: false, missing, refused, text: commonText(answer) ?? demoText(answer) ?? T.readFailed};
}

export interface AddInput {
  devEui: string;
  name: string;
  /** With the keys form: the model and AppKey. */
  keys?: {catalogId: string; appKey: string; catalogIds: readonly string[]};
}

export async function addLoraSensor(vid: string, input: AddInput, options: CloudCallOptions = {}): Promise<AddOutcome> {
  const devEui = checkDevEui(input.devEui);
  if (!devEui.ok) return {kind: 'error', text: devEui.error, field: 'devEui'};
  const name = checkName(input.name, false);
  if (!name.ok) return {kind: 'error', text: name.error, field: 'name'};
  const body: Record<string, string> = {vid, devEui: devEui.value};
  if (input.keys) {
    if (!input.keys.catalogIds.includes(input.keys.catalogId))
      return {kind: 'error', text: T.chooseModel, field: 'model'};
    const appKey = checkAppKey(input.keys.appKey);
    if (!appKey.ok) return {kind: 'error', text: appKey.error, field: 'appKey'};
    body.catalogId = input.keys.catalogId;
    body.appKey = appKey.value;
  }
  if (name.value) body.name = name.value;
  const answer = await stationCall('lora/add', {body}, options);
  if (answer.ok) {
    return {kind: 'added', devEui: typeof answer.devEui === 'string' && answer.devEui ? answer.devEui : devEui.value};
  }
  let vesselHasIt = false;
  if (answer.status === 409 && answer.error === 'already_added') {
    const list = await listLoraSensors(vid, options);
    vesselHasIt = list.ok && list.sensors.some((s) => s.devEui === devEui.value);
  }
  return addFailure(answer, vesselHasIt, input.keys !== undefined);
}

export type EditOutcome = {ok: true; text: string} | {ok: false; text: string; reload: boolean};

function editFailure(answer: StationAnswer, fallback: string): EditOutcome {
  const common = commonText(answer);
  if (common) return {ok: false, text: common, reload: false};
  const error = errorOf(answer);
  if (answer.status === 404 && error === 'no_such_device') return {ok: false, text: T.noSuchDevice, reload: true};
  if (answer.status === 400 && /^name/i.test(error))
    return {ok: false, text: validationText(error) ?? fallback, reload: false};
  const demo = demoText(answer);
  if (demo) return {ok: false, text: demo, reload: false};
  if (answer.status === 403 && error.startsWith('forbidden')) return {ok: false, text: T.editForbidden, reload: false};
  return {ok: false, text: fallback, reload: false};
}

export async function renameLoraSensor(vid: string, devEui: string, typed: string, options: CloudCallOptions = {}) {
  const name = checkName(typed, true);
  if (!name.ok) return {ok: false, text: name.error, reload: false} satisfies EditOutcome;
  const answer = await stationCall('lora/rename', {body: {vid, devEui, name: name.value}}, options);
  return answer.ok ? ({ok: true, text: T.renamed} satisfies EditOutcome) : editFailure(answer, T.couldNotRename);
}

export async function removeLoraSensor(vid: string, sensor: LoraSensor, options: CloudCallOptions = {}) {
  const answer = await stationCall('lora/remove', {body: {vid, devEui: sensor.devEui}}, options);
  return answer.ok
    ? ({ok: true, text: T.removed(sensor.name || sensor.devEui)} satisfies EditOutcome)
    : editFailure(answer, T.couldNotRemove);
}

export type SwitchOutcome = {ok: true; relay: RelayView | null} | {ok: false; text: string; reload: boolean};

export async function switchOutlet(
  vid: string,
  devEui: string,
  on: boolean,
  options: CloudCallOptions = {},
): Promise<SwitchOutcome> {
  const answer = await stationCall('lora/relay', {body: {vid, devEui, on}}, options);
  if (answer.ok) return {ok: true, relay: readRelayView(answer.relay)};
  const common = commonText(answer);
  if (common) return {ok: false, text: common, reload: false};
  const error = errorOf(answer);
  if (answer.status === 404 && error === 'no_such_device') return {ok: false, text: T.noSuchDevice, reload: true};
  if (answer.status === 400 && error === 'not_switchable') return {ok: false, text: T.notSwitchable, reload: false};
  const demo = demoText(answer);
  if (demo) return {ok: false, text: demo, reload: false};
  if (answer.status === 403 && error.startsWith('forbidden')) return {ok: false, text: T.viewOnly, reload: false};
  return {ok: false, text: T.couldNotSwitch, reload: false};
}

export async function readRelay(
  vid: string,
  devEui: string,
  options: CloudCallOptions = {},
): Promise<RelayView | null> {
  const answer = await stationCall('lora/relay', {method: 'GET', qs: {vid, devEui}}, options);
  return answer.ok ? readRelayView(answer.relay) : null;
}
