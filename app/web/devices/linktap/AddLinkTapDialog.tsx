// The "Add LinkTap Valve" dialog: the pairing that has to happen in LinkTap's own app first, the
// search for the gateway on this network (or its address typed in), the choice of a valve and its
// name, and the valve record with the vessel's gateway settings.

import {useCallback, useEffect, useState} from 'react';
import {config} from '../../base/config';
import {newRecordId} from '../../base/ids';
import {localStore} from '../../base/storage';
import {isNativeBuild} from '../../platform/build_flags';
import {openExternal} from '../../platform/open_external';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import {setVesselValues, vesselValue} from '../../vessel/config_keys';
import {addDevice} from '../../vessel/vehicle_manager';
import {vesselHasHub} from '../valves/command_road';
import {discoverGateways, readGatewayInfo, type ValveChoice, valveChoices} from './gateway';
import {giveHubGateway} from './hub_gateway';
import {
  ANSWERED_NO_VALVES,
  asking,
  DISCOVERING,
  DISCOVERING_NOTE,
  DONE_TITLE,
  doneText,
  ENTER_ADDRESS,
  FOUND_NO_VALVES,
  MANUAL_INTRO,
  MANUAL_NO_LAN,
  NAME_HELP,
  NAME_LABEL,
  NO_GATEWAY,
  nothingAt,
  PREREQUISITE,
  SEARCH_AGAIN,
  SELECT_INTRO,
  SELECT_TITLE,
} from './texts';

type Step = 'prerequisite' | 'discovering' | 'manual' | 'device_selection' | 'completion';

function storeButtons(userAgent: string): {label: string; url: string}[] {
  const {ios, android} = config.linktapApps;
  const agent = userAgent.toLowerCase();
  const buttons = agent.includes('android')
    ? [{label: PREREQUISITE.getApp, url: android}]
    : /iphone|ipad|ipod/.test(agent)
      ? [{label: PREREQUISITE.getApp, url: ios}]
      : [
          {label: PREREQUISITE.getIphone, url: ios},
          {label: PREREQUISITE.getAndroid, url: android},
        ];
  return buttons.filter((b) => b.url !== '');
}

export function AddLinkTapDialog({onClose}: {onClose: () => void}) {
  const [step, setStep] = useState<Step>('prerequisite');
  const [choices, setChoices] = useState<ValveChoice[]>([]);
  const [failure, setFailure] = useState<string | null>(null);
  const [address, setAddress] = useState(() => vesselValue('lt_gateway_ip'));
  const [checking, setChecking] = useState<string | null>(null);
  const [selected, setSelected] = useState('');
  const [name, setName] = useState('');
  const [hubNote, setHubNote] = useState<string | null>(null);

  const found = useCallback((list: ValveChoice[]) => {
    setChoices(list);
    setSelected(list[0]?.id ?? '');
    setStep('device_selection');
  }, []);

  const discover = useCallback(async () => {
    setFailure(null);
    const gateways = await discoverGateways();
    const list = valveChoices(gateways);
    if (list.length > 0) found(list);
    else setFailure(gateways.length > 0 ? FOUND_NO_VALVES : NO_GATEWAY);
  }, [found]);

  useEffect(() => {
    if (step === 'discovering') void discover();
  }, [step, discover]);

  const find = async () => {
    const trimmed = address.trim();
    if (!trimmed) return;
    setFailure(null);
    setChecking(trimmed);
    const info = await readGatewayInfo(trimmed);
    setChecking(null);
    const list = info ? valveChoices([info]) : [];
    if (list.length > 0) found(list);
    else setFailure(info ? ANSWERED_NO_VALVES : nothingAt(trimmed));
  };

  const add = () => {
    const choice = choices.find((c) => c.id === selected);
    if (!choice) return;
    const values: Record<string, string> = {};
    if (vesselValue('lt_gateway_id').trim() === '') values.lt_gateway_id = choice.gatewayId;
    if (vesselValue('lt_gateway_ip').trim() === '') values.lt_gateway_ip = choice.host;
    // The polling switch belongs to this device, not the vessel.
    localStore.setText('lt_is_local_polling', 'true');
    setVesselValues(values);
    addDevice({
      id: newRecordId('lt'),
      type: 'linktap_valve',
      role: 'Fresh Water',
      name: name.trim() || choice.name,
      linktapGatewayId: choice.gatewayId,
      linktapDeviceId: choice.id,
    });
    setStep('completion');
    // The hub aboard reads the valves: it is given the gateway's address this page found.
    void giveHubGateway(vesselValue('lt_gateway_ip')).then(setHubNote);
  };

  const chosen = choices.find((c) => c.id === selected);
  return (
    <div role="dialog" aria-label="Add LinkTap Valve" className="glass-card">
      <h2>Add LinkTap Valve</h2>
      {step === 'prerequisite' ? (
        <section className="form-steps">
          <h3>{PREREQUISITE.title}</h3>
          <p>{PREREQUISITE.intro}</p>
          <p>{PREREQUISITE.inApp}</p>
          <ol>
            {PREREQUISITE.steps.map((s) => (
              <li key={s}>{s}</li>
            ))}
          </ol>
          <p>{PREREQUISITE.comeBack}</p>
          <p>
            <strong>{PREREQUISITE.warningBold}</strong> {PREREQUISITE.warning}
          </p>
          <p>{PREREQUISITE.why}</p>
          {storeButtons(navigator.userAgent).map((b) => (
            <button key={b.label} type="button" className="btn-secondary" onClick={() => void openExternal(b.url)}>
              {b.label}
            </button>
          ))}
          <button
            type="button"
            className="btn-primary"
            onClick={() => setStep(isNativeBuild ? 'discovering' : 'manual')}
          >
            {PREREQUISITE.continue}
          </button>
        </section>
      ) : null}
      {step === 'discovering' ? (
        <section className="form-steps">
          {failure === null ? (
            <>
              <p>{DISCOVERING}</p>
              <p>{DISCOVERING_NOTE}</p>
            </>
          ) : (
            <>
              <p role="alert">{failure}</p>
              <button type="button" onClick={() => setStep('manual')}>
                {ENTER_ADDRESS}
              </button>
              <button type="button" onClick={() => void discover()}>
                {SEARCH_AGAIN}
              </button>
              <button type="button" onClick={onClose}>
                Close
              </button>
            </>
          )}
        </section>
      ) : null}
      {step === 'manual' ? (
        isNativeBuild ? (
          <section className="form-steps">
            <p>{MANUAL_INTRO}</p>
            <label>
              Gateway address
              <input
                maxLength={TEXT_LIMITS.host}
                className="form-input"
                value={address}
                placeholder="192.168.1.50"
                onChange={(e) => setAddress(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') void find();
                }}
              />
            </label>
            <LimitNote length={address.length} max={TEXT_LIMITS.host} />
            {checking !== null ? <p>{asking(checking)}</p> : null}
            {failure !== null ? <p role="alert">{failure}</p> : null}
            <button
              type="button"
              onClick={() => {
                setFailure(null);
                setStep('discovering');
              }}
            >
              ← Search instead
            </button>
            <button
              type="button"
              className="btn-primary"
              disabled={checking !== null || address.trim() === ''}
              onClick={() => void find()}
            >
              {checking !== null ? 'Checking…' : 'Find valves'}
            </button>
          </section>
        ) : (
          <section className="form-steps">
            <p>{MANUAL_NO_LAN}</p>
            <button type="button" onClick={onClose}>
              Close
            </button>
          </section>
        )
      ) : null}
      {step === 'device_selection' ? (
        <section className="form-steps">
          <h3>{SELECT_TITLE}</h3>
          <p>{SELECT_INTRO}</p>
          <select aria-label="Valve" value={selected} onChange={(e) => setSelected(e.target.value)}>
            {choices.map((c) => (
              <option key={c.id} value={c.id}>{`${c.name} (${c.id})`}</option>
            ))}
          </select>
          <label>
            {NAME_LABEL}
            <input
              maxLength={TEXT_LIMITS.name}
              className="form-input"
              value={name}
              placeholder={chosen?.name || 'e.g. Fresh Water Fill'}
              onChange={(e) => setName(e.target.value)}
            />
          </label>
          <LimitNote length={name.length} max={TEXT_LIMITS.name} />
          <p>{NAME_HELP}</p>
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={add}>
            Add Valve
          </button>
        </section>
      ) : null}
      {step === 'completion' ? (
        <section className="form-steps">
          <h3>{DONE_TITLE}</h3>
          <p>{doneText(vesselHasHub())}</p>
          {hubNote ? <p role="status">{hubNote}</p> : null}
          <button type="button" className="btn-primary" onClick={onClose}>
            Done
          </button>
        </section>
      ) : null}
    </div>
  );
}
