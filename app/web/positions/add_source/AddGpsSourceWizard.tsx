// "Add GPS / Location Source": the kind of source, its address (found by the hub's NMEA search
// where it can), and the hand-over to the hub for the kinds it reads.

import {useEffect, useState} from 'react';
import {messageOf} from '../../base/errors';
import {PORT_RULE} from '../../base/number_field';
import {isNativeBuild} from '../../platform/build_flags';
import {isDesktopShell} from '../../platform/hosts';
import {glinetEnableGps} from '../../routers/drivers/glinet_source';
import type {DiscoveredNmea} from '../../routers/hub_door';
import {hubDoor} from '../../routers/hub_door';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import {ResultLine} from '../../ui/ResultLine';
import {useNumberField} from '../../ui/use_number_field';
import {canOpenLocationSettings, isPermissionDenied, openLocationSettings} from '../../vessel/device_position';
import {formatCoordinates} from '../../vessel/location';
import {GPS_SOURCE_KINDS, gpsSourceKind, isHubReadGpsKind, isLiveGpsKind} from '../gps_source_kinds';
import {readGpsSourceOnce} from '../read_once';
import {type AddedSource, addGpsSource, discoveredLabel, searchNmeaViaHub} from './add_gps_source';
import {GPS_DISCOVER_SECS, GPS_INTERVALS, GPS_WIZARD_TEXTS} from './texts';

const HUB_MANAGED = ['peplink', 'cradlepoint', 'starlink'];

// Whether this device can read the kind itself, and so test it here.
const canReadHere = (kind: string) =>
  kind === 'starlink' ? false : kind === 'nmea' ? isDesktopShell() : isNativeBuild;

export interface AddGpsSourceWizardProps {
  /** Opened from the devices list: a router kind becomes a managed router instead. */
  fromDevices?: boolean;
  onManagedRouter?: (vendor: string) => void;
  /** Opens on the configure step for this kind (a GL.iNet's GPS, which the source step does not list). */
  kind?: string;
  onClose: () => void;
}

export function AddGpsSourceWizard({
  fromDevices = false,
  onManagedRouter,
  kind: initialKind,
  onClose,
}: AddGpsSourceWizardProps) {
  const [step, setStep] = useState<'source' | 'configure' | 'completion'>(initialKind ? 'configure' : 'source');
  const [kind, setKind] = useState(initialKind ?? 'nmea');
  const [name, setName] = useState('');
  const [host, setHost] = useState('');
  const meta = gpsSourceKind(kind);
  // The port as typed, read against the ports there are; a blank one is the kind's usual port.
  const port = useNumberField({...PORT_RULE, blank: meta.defaultPort});
  const [protocol, setProtocol] = useState<'tcp' | 'udp'>('tcp');
  const [username, setUsername] = useState(initialKind === 'glinet' ? 'root' : 'admin');
  const [password, setPassword] = useState('');
  const [pollSecs, setPollSecs] = useState(120);
  const [mode, setMode] = useState<'poll' | 'listen'>('poll');
  const [tested, setTested] = useState<{text: string; ok: boolean; gpsOff: boolean; denied: boolean} | null>(null);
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
    port.setText(String(source.port));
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

  const portNumber = port.problem === null ? port.value : null;
  const portGiven = port.text.trim() !== '';

  const test = async () => {
    if (portNumber === null) return;
    setBusy(true);
    setTested(null);
    const read = await readGpsSourceOnce(
      {
        id: 'ovi_gps_test',
        type: 'gps_source',
        gpsSource: kind,
        gpsHost: host.trim(),
        gpsPort: portNumber,
        gpsProtocol: protocol,
      },
      {username, password},
    );
    setBusy(false);
    if (read.ok) {
      setTested({
        text: GPS_WIZARD_TEXTS.fixAcquired(formatCoordinates(read.value.lat, read.value.lon), read.value.acc),
        ok: true,
        gpsOff: false,
        denied: false,
      });
    } else {
      const text = read.error || GPS_WIZARD_TEXTS.testFailed;
      setTested({text, ok: false, gpsOff: read.gpsOff && kind === 'glinet', denied: isPermissionDenied(text)});
    }
  };

  const enableGps = async () => {
    setBusy(true);
    try {
      await glinetEnableGps({host: host.trim(), port: portGiven ? portNumber : null}, {username, password});
    } catch (reason) {
      setBusy(false);
      setTested({
        text: messageOf(reason, GPS_WIZARD_TEXTS.enableFailed) || GPS_WIZARD_TEXTS.enableFailed,
        ok: false,
        gpsOff: true,
        denied: false,
      });
      return;
    }
    await test();
  };

  const add = async () => {
    if (portNumber === null) return;
    setBusy(true);
    const result = await addGpsSource(
      {kind, name, host, port: portGiven ? portNumber : null, protocol, username, password, pollSecs, mode},
      (text) => setLine({text, ok: true}),
    );
    setBusy(false);
    if (!result.ok) return setLine({text: result.error, ok: false});
    setLine(null);
    setAdded(result.value);
    setStep('completion');
  };

  return (
    <section className="dialog gps-wizard" aria-label={GPS_WIZARD_TEXTS.title}>
      <h2>{GPS_WIZARD_TEXTS.title}</h2>
      {line && <ResultLine text={line.text} tone={line.ok ? 'ok' : 'error'} />}
      {step === 'source' && (
        <div className="form-steps">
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
        <div className="form-steps">
          <label>
            Name
            <input
              maxLength={TEXT_LIMITS.name}
              value={name}
              placeholder={meta.label}
              onChange={(event) => setName(event.target.value)}
            />
          </label>
          <LimitNote length={name.length} max={TEXT_LIMITS.name} />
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
            <input maxLength={TEXT_LIMITS.host} value={host} onChange={(event) => setHost(event.target.value)} />
          </label>
          <LimitNote length={host.length} max={TEXT_LIMITS.host} />
          <label>
            Port
            <input {...port.inputProps} placeholder={String(meta.defaultPort)} />
          </label>
          {port.problemLine}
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
                <input
                  maxLength={TEXT_LIMITS.username}
                  value={username}
                  onChange={(event) => setUsername(event.target.value)}
                />
              </label>
              <LimitNote length={username.length} max={TEXT_LIMITS.username} />
              <label>
                Password
                <input
                  maxLength={TEXT_LIMITS.password}
                  type="password"
                  value={password}
                  onChange={(event) => setPassword(event.target.value)}
                />
              </label>
              <LimitNote length={password.length} max={TEXT_LIMITS.password} />
              <p>{GPS_WIZARD_TEXTS.credentialsNote}</p>
            </>
          )}
          {isLiveGpsKind(kind) && (
            <>
              <label>
                {GPS_WIZARD_TEXTS.modeLabel}
                <select value={mode} onChange={(event) => setMode(event.target.value === 'listen' ? 'listen' : 'poll')}>
                  <option value="poll">{GPS_WIZARD_TEXTS.modePoll}</option>
                  <option value="listen">{GPS_WIZARD_TEXTS.modeListen}</option>
                </select>
              </label>
              <p>{mode === 'listen' ? GPS_WIZARD_TEXTS.modeListenNote : GPS_WIZARD_TEXTS.modePollNote}</p>
            </>
          )}
          <label>
            {isLiveGpsKind(kind) && mode === 'listen' ? GPS_WIZARD_TEXTS.intervalListen : GPS_WIZARD_TEXTS.intervalPoll}
            <select value={pollSecs} onChange={(event) => setPollSecs(Number(event.target.value))}>
              {GPS_INTERVALS.map((interval) => (
                <option key={interval.secs} value={interval.secs}>
                  {interval.label}
                </option>
              ))}
            </select>
          </label>
          {kind === 'glinet' && <p>{GPS_WIZARD_TEXTS.glinetNote}</p>}
          {canReadHere(kind) && (
            <button type="button" disabled={busy || port.problem !== null} onClick={test}>
              {GPS_WIZARD_TEXTS.test}
            </button>
          )}
          {tested && (
            <div>
              <ResultLine text={tested.text} tone={tested.ok ? 'ok' : 'error'} announce="none" />
              {tested.gpsOff && (
                <button type="button" disabled={busy} onClick={enableGps}>
                  {GPS_WIZARD_TEXTS.enableGps}
                </button>
              )}
              {tested.denied && canOpenLocationSettings() && (
                <button type="button" onClick={() => void openLocationSettings().catch(() => {})}>
                  {GPS_WIZARD_TEXTS.openLocationSettings}
                </button>
              )}
            </div>
          )}
          <button type="button" className="btn-primary" disabled={busy || port.problem !== null} onClick={add}>
            Add Source
          </button>
        </div>
      )}
      {step === 'completion' && added && (
        <div className="form-steps">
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
