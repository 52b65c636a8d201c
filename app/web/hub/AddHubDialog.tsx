// "Add a Hub": finds hubs on this computer and on its networks (or at a typed address), offers the
// unclaimed ones inside their set-up window, and signs the chosen one to the vessel.

import {useCallback, useEffect, useState} from 'react';
import {LimitNote, TEXT_LIMITS} from '../ui/LimitNote';

import {bootstrapHub, defaultHubName} from './claiming';
import {type HubCallOptions, hasLanReach, hubPort, setHubHost} from './hub_client';
import {type DiscoveredHub, discoverHubs, pingHub} from './hub_discovery';
import {HUB_LABELS, ADD_HUB_TEXTS as T} from './texts';

type Stage = 'scanning' | 'choose' | 'manual' | 'naming' | 'done';

const LOCAL = '127.0.0.1';

export function hubLabel(hub: DiscoveredHub): readonly [string, string] {
  if (hub.configDamaged) return HUB_LABELS.damaged;
  if (hub.registered) return HUB_LABELS.registered;
  if (hub.adoptable) return HUB_LABELS.adoptable;
  return HUB_LABELS.closed;
}

const placeOf = (hub: DiscoveredHub) => (hub.host === LOCAL ? 'This computer' : hub.host);

export function AddHubDialog({onClose, cloud = {}}: {onClose: () => void; cloud?: HubCallOptions}) {
  const lan = hasLanReach();
  const [stage, setStage] = useState<Stage>(lan ? 'scanning' : 'manual');
  const [found, setFound] = useState<DiscoveredHub[]>([]);
  const [chosen, setChosen] = useState<DiscoveredHub | null>(null);
  const [name, setName] = useState('');
  const [address, setAddress] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const scan = useCallback(async () => {
    setStage('scanning');
    setError('');
    const hubs = await discoverHubs(hubPort());
    setFound(hubs);
    setStage('choose');
  }, []);

  useEffect(() => {
    if (lan) void scan();
  }, [lan, scan]);

  const choose = (hub: DiscoveredHub) => {
    setChosen(hub);
    setName(hub.host === LOCAL ? defaultHubName() : `Hub — ${hub.host}`);
    setError('');
    setStage('naming');
  };

  const find = async () => {
    const typed = address.trim();
    setBusy(true);
    setError('');
    const hub = await pingHub(typed, hubPort());
    setBusy(false);
    if (!hub) setError(T.nothingAt(typed));
    else if (hub.adoptable) choose(hub);
    else {
      setFound([hub]);
      setStage('choose');
    }
  };

  const add = async () => {
    if (!chosen) return;
    setBusy(true);
    setError('');
    const local = chosen.host === LOCAL;
    const outcome = await bootstrapHub(name, cloud, local ? undefined : chosen.host);
    setBusy(false);
    if (!outcome.ok) {
      setError(outcome.error || T.setupFailed);
      return;
    }
    if (!local) setHubHost(chosen.host);
    setStage('done');
  };

  return (
    <div role="dialog" aria-label="Add a Hub" className="add-hub-dialog">
      <h2>Add a Hub</h2>
      {stage === 'scanning' && (
        <>
          <p>{T.scanning}</p>
          <p>{T.window}</p>
        </>
      )}
      {stage === 'choose' && (
        <>
          {found.length === 0 ? (
            <p>{T.nothingFound}</p>
          ) : (
            <ul>
              {found.map((hub) => {
                const [label, detail] = hubLabel(hub);
                return (
                  <li key={`${hub.host}:${hub.port}`}>
                    <button type="button" disabled={!hub.adoptable} onClick={() => choose(hub)}>
                      {placeOf(hub)}
                    </button>
                    <span>{` — ${label} · hub ${hub.version}`}</span>
                    <p className="settings-muted">{detail}</p>
                  </li>
                );
              })}
            </ul>
          )}
          <div className="button-row">
            <button type="button" onClick={() => void scan()}>
              Scan again
            </button>
            <button type="button" onClick={() => setStage('manual')}>
              Enter an address
            </button>
          </div>
        </>
      )}
      {stage === 'manual' && (
        <>
          {!lan && <p>{T.noLan}</p>}
          <label>
            Hub address on your network
            <input
              maxLength={TEXT_LIMITS.host}
              placeholder="192.168.8.44"
              value={address}
              onChange={(e) => setAddress(e.target.value)}
            />
          </label>
          <LimitNote length={address.length} max={TEXT_LIMITS.host} />
          <p>{T.manualNote}</p>
          <div className="button-row">
            <button type="button" disabled={!lan || busy || address.trim() === ''} onClick={() => void find()}>
              Find this hub
            </button>
            {lan && (
              <button type="button" onClick={() => void scan()}>
                Scan instead
              </button>
            )}
          </div>
        </>
      )}
      {stage === 'naming' && chosen && (
        <>
          <p>{`Signing the hub at ${chosen.host === LOCAL ? 'this computer' : chosen.host} to this vessel.`}</p>
          <label>
            What should this hub be called?
            <input maxLength={TEXT_LIMITS.name} value={name} onChange={(e) => setName(e.target.value)} />
          </label>
          <LimitNote length={name.length} max={TEXT_LIMITS.name} />
          <button type="button" disabled={busy} onClick={() => void add()}>
            Add this hub
          </button>
        </>
      )}
      {stage === 'done' && (
        <>
          <p>{`${name.trim() || defaultHubName()} is set up and signed to this boat.`}</p>
          <p>{T.appears}</p>
        </>
      )}
      {error && <p role="alert">{error}</p>}
      <div className="button-row">
        <button type="button" onClick={onClose}>
          {stage === 'done' ? 'Done' : 'Cancel'}
        </button>
      </div>
    </div>
  );
}
