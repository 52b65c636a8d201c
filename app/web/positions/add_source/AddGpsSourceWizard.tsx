// "Add GPS / Location Source": the kind of source, its address (found by the hub's NMEA search
// where it can), and the hand-over to the hub for the kinds it reads.

import {useEffect, useState} from 'react';

import {isNativeBuild} from '../../platform/build_flags';
import {isDesktopShell} from '../../platform/hosts';
import type {DiscoveredNmea} from '../../routers/hub_door';
import {hubDoor} from '../../routers/hub_door';
import {GPS_SOURCE_KINDS, gpsSourceKind, isHubReadGpsKind} from '../gps_source_kinds';
import {type AddedSource, addGpsSource, discoveredLabel, searchNmeaViaHub} from './add_gps_source';
import {GPS_DISCOVER_SECS, GPS_INTERVALS, GPS_WIZARD_TEXTS} from './texts';

const HUB_MANAGED = ['peplink', 'cradlepoint', 'starlink'];

export interface AddGpsSourceWizardProps {
  /** Opened from the devices list: a router kind becomes a managed router instead. */
  fromDevices?: boolean;
  onManagedRouter?: (vendor: string) => void;
  onClose: () => void;
}

export function AddGpsSourceWizard({fromDevices = false, onManagedRouter, onClose}: AddGpsSourceWizardProps) {
  const [step, setStep] = useState<'source' | 'configure' | 'completion'>('source');
  const [kind, setKind] = useState('nmea');
  const [name, setName] = useState('');
  const [host, setHost] = useState('');
  const [port, setPort] = useState('');
  const [protocol, setProtocol] = useState<'tcp' | 'udp'>('tcp');
  const [username, setUsername] = useState('admin');
  const [password, setPassword] = useState('');
  const [pollSecs, setPollSecs] = useState(120);
  const [canSearch, setCanSearch] = useState(false);
  const [found, setFound] = useState<DiscoveredNmea[]>([]);
  const [line, setLine] = useState<{text: string; ok: boolean} | null>(null);
  const [busy, setBusy] = useState(false);
  const [added, setAdded] = useState<AddedSource | null>(null);

  useEffect(() => {
    let live = true;
    void hubDoor()
      .hubDiscoversGps()
      .then((answer) => live && setCanSearch(answer));
    return () => {
      live = false;
    };
  }, []);

  const fill = (source: DiscoveredNmea) => {
    setHost(source.host);
    setPort(String(source.port));
    setProtocol(source.protocol.toLowerCase() === 'udp' ? 'udp' : 'tcp');
  };

  const search = async () => {
    setBusy(true);
    setFound([]);
    setLine({text: GPS_WIZARD_TEXTS.searching(GPS_DISCOVER_SECS), ok: true});
    const result = await searchNmeaViaHub();
    setBusy(false);
    if (!result.ok) return setLine({text: result.error, ok: false});
    setFound(result.value.sources);
    if (result.value.chosen) fill(result.value.chosen);
    setLine(result.value.text ? {text: result.value.text, ok: false} : null);
  };

  const add = async () => {
    setBusy(true);
    const portNumber = port.trim() === '' ? null : Number(port);
    const result = await addGpsSource(
      {kind, name, host, port: portNumber, protocol, username, password, pollSecs, mode: 'poll'},
      (text) => setLine({text, ok: true}),
    );
    setBusy(false);
    if (!result.ok) return setLine({text: result.error, ok: false});
    setLine(null);
    setAdded(result.value);
    setStep('completion');
  };

  const meta = gpsSourceKind(kind);
  return (
    <section className="gps-wizard" aria-label={GPS_WIZARD_TEXTS.title}>
      <h2>{GPS_WIZARD_TEXTS.title}</h2>
      {line && (
        <p className={line.ok ? 'result-line result-ok' : 'result-line result-error'} role="status">
          {line.text}
        </p>
      )}
      {step === 'source' && (
        <div>
          <p>{GPS_WIZARD_TEXTS.sourceLead}</p>
          {GPS_SOURCE_KINDS.map((option) => {
            const managed = fromDevices && HUB_MANAGED.includes(option.kind);
            const hubReads = isHubReadGpsKind(option.kind);
            const note =
              option.transport === 'lan' && !isNativeBuild && !hubReads
                ? GPS_WIZARD_TEXTS.lanNeedsApp
                : option.kind === 'nmea' && !isDesktopShell() && !hubReads
                  ? GPS_WIZARD_TEXTS.nmeaNeedsDesktop
                  : null;
            return (
              <div key={option.kind}>
                <button
                  type="button"
                  disabled={note !== null}
                  onClick={() => {
                    if (managed) return onManagedRouter?.(option.kind);
                    setKind(option.kind);
                    setStep('configure');
                  }}
                >
                  {option.label}
                </button>
                <p>{managed ? GPS_WIZARD_TEXTS.managedRouter : option.blurb}</p>
                {note && <p>{note}</p>}
              </div>
            );
          })}
        </div>
      )}
      {step === 'configure' && (
        <div>
          <label>
            Name
            <input value={name} placeholder={meta.label} onChange={(event) => setName(event.target.value)} />
          </label>
          {kind === 'nmea' && canSearch && (
            <button type="button" disabled={busy} onClick={search}>
              {GPS_WIZARD_TEXTS.find}
            </button>
          )}
          {found.map((source) => (
            <button key={`${source.protocol}${source.host}${source.port}`} type="button" onClick={() => fill(source)}>
              {discoveredLabel(source)}
            </button>
          ))}
          <label>
            {kind === 'nmea' ? 'Source address' : 'Router address'}
            <input value={host} onChange={(event) => setHost(event.target.value)} />
          </label>
          <label>
            Port
            <input
              value={port}
              placeholder={String(meta.defaultPort)}
              onChange={(event) => setPort(event.target.value)}
            />
          </label>
          {kind === 'nmea' && (
            <label>
              Protocol
              <select value={protocol} onChange={(event) => setProtocol(event.target.value === 'udp' ? 'udp' : 'tcp')}>
                <option value="tcp">{GPS_WIZARD_TEXTS.tcp}</option>
                <option value="udp">{GPS_WIZARD_TEXTS.udp}</option>
              </select>
            </label>
          )}
          {kind === 'nmea' && protocol === 'udp' && <p>{GPS_WIZARD_TEXTS.udpNote}</p>}
          {meta.needsCredentials && (
            <>
              <label>
                User name
                <input value={username} onChange={(event) => setUsername(event.target.value)} />
              </label>
              <label>
                Password
                <input type="password" value={password} onChange={(event) => setPassword(event.target.value)} />
              </label>
              <p>{GPS_WIZARD_TEXTS.credentialsNote}</p>
            </>
          )}
          <label>
            Update every
            <select value={pollSecs} onChange={(event) => setPollSecs(Number(event.target.value))}>
              {GPS_INTERVALS.map((interval) => (
                <option key={interval.secs} value={interval.secs}>
                  {interval.label}
                </option>
              ))}
            </select>
          </label>
          {kind === 'glinet' && <p>{GPS_WIZARD_TEXTS.glinetNote}</p>}
          <button type="button" disabled={busy} onClick={add}>
            Add Source
          </button>
        </div>
      )}
      {step === 'completion' && added && (
        <div>
          <h3>{GPS_WIZARD_TEXTS.completionTitle}</h3>
          <p>{added.viaHub ? GPS_WIZARD_TEXTS.completionHub : GPS_WIZARD_TEXTS.completionApp}</p>
          {added.handOverFailure !== null && <p>{GPS_WIZARD_TEXTS.handOverFailed(added.handOverFailure)}</p>}
          <button type="button" onClick={onClose}>
            Done
          </button>
        </div>
      )}
    </section>
  );
}
