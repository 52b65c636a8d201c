// "Add Router / Connectivity": finds a GL.iNet on this network, or lets the member choose a
// vendor; checks whether a GL.iNet is brand new, tests the sign-in, reviews what adding does and
// adds it (a Peplink, Cradlepoint or Starlink through the vessel's hub).

import {useEffect, useState} from 'react';
import {isNativeBuild} from '../../platform/build_flags';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import {ResultLine} from '../../ui/ResultLine';
import type {ProbeInfo} from '../drivers/driver';
import {routerDriver} from '../drivers/registry';
import {type HubRouterSupport, type HubRouterView, hubDoor, probedModel} from '../hub_door';
import {vesselSecrets} from '../vessel_access';
import {
  addGlinetRouter,
  checkRouterFirstTime,
  completionText,
  connectProblem,
  DEFAULT_ROUTER_ADDRESSES,
  type FirstTime,
  findLanRouter,
  isHubManagedVendor,
  reviewLines,
  showsUserField,
  testFoundNoGps,
  testLanRouter,
  vendorChoices,
  WIZARD_DEFAULT_USERS,
} from './add_router';
import {WIZARD_TEXTS} from './texts';

type Step = 'vendor' | 'mode' | 'connect' | 'position' | 'review' | 'completion';

export interface AddRouterWizardProps {
  /** Opens on the mode step for this vendor. */
  vendor?: string;
  /** Opened from a position source: the router's GPS is what the member is after. */
  gpsFirst?: boolean;
  host?: string;
  port?: number;
  /** The position source whose record becomes the router's GPS source. */
  linkGpsId?: string;
  vesselName: string;
  onClose: () => void;
}

type LineAt = 'address' | 'test' | 'next' | 'add';

export function AddRouterWizard(props: AddRouterWizardProps) {
  const [step, setStep] = useState<Step>(props.vendor ? 'mode' : 'vendor');
  const [vendor, setVendor] = useState(props.vendor ?? '');
  const [advanced, setAdvanced] = useState(false);
  const [host, setHost] = useState(props.host ?? (props.vendor ? (DEFAULT_ROUTER_ADDRESSES[props.vendor] ?? '') : ''));
  const [port, setPort] = useState<number | null>(props.port ?? null);
  const [username, setUsername] = useState(props.vendor ? (WIZARD_DEFAULT_USERS[props.vendor] ?? '') : '');
  const [password, setPassword] = useState('');
  const [name, setName] = useState('');
  const [firstTime, setFirstTime] = useState<FirstTime>('unknown');
  const [providesGps, setProvidesGps] = useState(true);
  // The member's own choice of position source, which a later test never overrides.
  const [gpsTouched, setGpsTouched] = useState(false);
  const [noGpsFound, setNoGpsFound] = useState(false);
  const [useWifi, setUseWifi] = useState(true);
  const [savedSsid, setSavedSsid] = useState<string | null>(null);
  const [probe, setProbe] = useState<ProbeInfo | null>(null);
  const [hubView, setHubView] = useState<HubRouterView | null>(null);
  const [apnMode, setApnMode] = useState<'auto' | 'manual'>('auto');
  const [apnName, setApnName] = useState('');
  const [hub, setHub] = useState<HubRouterSupport | 'checking'>('checking');
  const [looking, setLooking] = useState(!props.vendor && isNativeBuild);
  const [found, setFound] = useState<string | null>(null);
  // One result at a time, shown beside what it is about: the address's check under the address,
  // a test's under Test, a refused step under its button, the adding under Add Router.
  const [line, setLine] = useState<{text: string; ok: boolean; at: LineAt} | null>(null);
  const [testLines, setTestLines] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState<{message: string | null; firstTime: boolean} | null>(null);

  useEffect(() => {
    let live = true;
    void hubDoor()
      .hubManagesRouters()
      .then((answer) => live && setHub(answer));
    void vesselSecrets()
      .savedWifi()
      .then((wifi) => live && setSavedSsid(wifi?.ssid || null))
      .catch(() => {});
    if (!props.vendor && isNativeBuild) {
      void findLanRouter().then((router) => {
        if (!live) return;
        setLooking(false);
        if (router === null) return;
        setVendor('glinet');
        setHost(router.host);
        setPort(80);
        setUsername('root');
        setFound(WIZARD_TEXTS.found(router.label, router.host));
        setStep('mode');
      });
    }
    return () => {
      live = false;
    };
  }, [props.vendor]);

  const choose = (next: string) => {
    setVendor(next);
    setUsername(WIZARD_DEFAULT_USERS[next] ?? '');
    setPort(routerDriver(next)?.meta.defaultPort ?? 80);
    if (!host) setHost(DEFAULT_ROUTER_ADDRESSES[next] ?? '');
    setStep('mode');
  };

  const form = () => ({vendor, host, port, username, password, name, firstTime});

  const check = async () => {
    setBusy(true);
    const checked = await checkRouterFirstTime(host.trim(), port);
    setBusy(false);
    if (checked.ok) {
      setFirstTime(checked.value);
      setLine(null);
    } else setLine({text: checked.error || WIZARD_TEXTS.couldNotReach, ok: false, at: 'address'});
  };

  const test = async () => {
    setBusy(true);
    setTestLines([]);
    if (isHubManagedVendor(vendor)) {
      try {
        const view = await hubDoor().probeViaHub({vendor, host: host.trim(), port, username, password});
        setHubView(view);
        const probed = probedModel(view);
        setTestLines([
          `✓ Connected: ${probed.model || routerDriver(vendor)?.meta.label || 'Router'}${probed.firmware ? ` · firmware ${probed.firmware}` : ''}`,
        ]);
        setLine(null);
      } catch (reason) {
        setLine({
          text: reason instanceof Error && reason.message ? reason.message : WIZARD_TEXTS.hubCouldNotReach,
          ok: false,
          at: 'test',
        });
      }
    } else {
      const tested = await testLanRouter(form());
      if (tested.ok) {
        setProbe(tested.value.probe);
        setTestLines(tested.value.lines);
        setLine(null);
        // A router the test found without GPS is not made the position source unless asked.
        const none = testFoundNoGps(tested.value.gps);
        setNoGpsFound(none);
        if (!gpsTouched) setProvidesGps(!none);
      } else setLine({text: tested.error, ok: false, at: 'test'});
    }
    setBusy(false);
  };

  const next = async () => {
    const problem = connectProblem(form());
    if (problem) {
      setLine({text: problem, ok: false, at: 'next'});
      return;
    }
    if (isHubManagedVendor(vendor) && hubView === null) {
      // The hub proves the sign-in before the router is added; a refusal keeps the member here.
      setBusy(true);
      try {
        setHubView(await hubDoor().probeViaHub({vendor, host: host.trim(), port, username, password}));
      } catch (reason) {
        setBusy(false);
        setLine({
          text: reason instanceof Error && reason.message ? reason.message : WIZARD_TEXTS.hubCouldNotReach,
          ok: false,
          at: 'next',
        });
        return;
      }
      setBusy(false);
    }
    setLine(null);
    setStep(advanced ? 'position' : 'review');
  };

  const enterConnect = (nextAdvanced: boolean) => {
    setAdvanced(nextAdvanced);
    setStep('connect');
    // A GL.iNet at a known address is checked at once: a brand-new one needs no password.
    if (vendor === 'glinet' && host.trim() && firstTime === 'unknown') void check();
  };

  const add = async () => {
    setBusy(true);
    setLine(null);
    if (isHubManagedVendor(vendor)) {
      const result = await hubDoor().addHubManagedRouter(
        {
          vendor,
          host: host.trim(),
          port,
          username,
          password,
          name,
          gps: gpsChosen,
          apn: chosenApn,
          probed: hubView,
          ...(props.linkGpsId ? {linkGpsId: props.linkGpsId} : {}),
        },
        (text) => setLine({text, ok: true, at: 'add'}),
      );
      setBusy(false);
      if (result.ok) {
        // The steps' progress belongs to the adding, not to its result.
        setLine(null);
        setDone({message: result.message, firstTime: false});
        setStep('completion');
      } else setLine({text: result.message, ok: false, at: 'add'});
      return;
    }
    const added = await addGlinetRouter({host, port, name, password, firstTime, providesGps, useWifi, probe}, (text) =>
      setLine({text, ok: true, at: 'add'}),
    );
    setBusy(false);
    if (added.ok) {
      setLine(null);
      setDone({message: added.value.message, firstTime: added.value.firstTimeSetUp});
      setStep('completion');
    } else setLine({text: added.error, ok: false, at: 'add'});
  };

  const driver = routerDriver(vendor);
  // A router the hub says has no GPS cannot be the position source.
  const gpsChosen = hubView?.gpsSupported === 'no' ? false : providesGps;
  // Only the hub sets an APN while adding (a Cradlepoint's); a GL.iNet's is set from its panel.
  const offersApn = vendor === 'cradlepoint';
  const chosenApn = advanced && offersApn ? {mode: apnMode, apn: apnMode === 'manual' ? apnName.trim() : ''} : null;
  const notSetUp = vendor === 'glinet' && firstTime === 'not-initialized';
  const lineAt = (at: LineAt) =>
    line?.at === at ? <ResultLine text={line.text} tone={line.ok ? 'ok' : 'error'} /> : null;

  return (
    <section className="dialog router-wizard" aria-label={WIZARD_TEXTS.title}>
      <h2>{WIZARD_TEXTS.title}</h2>
      {step === 'vendor' && (
        <div className="form-steps">
          {looking && <p>{WIZARD_TEXTS.looking}</p>}
          {vendorChoices(isNativeBuild, hub).map((choice) => (
            <div key={choice.vendor}>
              <button type="button" disabled={!choice.available} onClick={() => choose(choice.vendor)}>
                {choice.label}
              </button>
              <p>{choice.blurb}</p>
              {choice.note && <p>{choice.note}</p>}
            </div>
          ))}
          <p>{WIZARD_TEXTS.teltonika}</p>
          {!isNativeBuild && <p>{WIZARD_TEXTS.noLanExplain}</p>}
        </div>
      )}
      {step === 'mode' && (
        <div className="form-steps">
          {found && <p>{found}</p>}
          {props.gpsFirst && <p>{WIZARD_TEXTS.gpsFirst}</p>}
          <button type="button" onClick={() => enterConnect(false)}>
            Quick set-up
          </button>
          <button type="button" onClick={() => enterConnect(true)}>
            Advanced set-up
          </button>
        </div>
      )}
      {step === 'connect' && (
        <div className="form-steps">
          <label>
            Router address
            <input
              maxLength={TEXT_LIMITS.host}
              value={host}
              onChange={(event) => {
                setHost(event.target.value);
                setFirstTime('unknown');
                setHubView(null);
              }}
              onBlur={() => vendor === 'glinet' && host.trim() && firstTime === 'unknown' && void check()}
            />
          </label>
          <LimitNote length={host.length} max={TEXT_LIMITS.host} />
          {lineAt('address')}
          <label>
            Name
            <input maxLength={TEXT_LIMITS.name} value={name} onChange={(event) => setName(event.target.value)} />
          </label>
          <LimitNote length={name.length} max={TEXT_LIMITS.name} />
          {showsUserField(vendor) && (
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
            </>
          )}
          {vendor === 'glinet' && (
            <>
              <button type="button" disabled={busy || !host.trim()} onClick={check}>
                {WIZARD_TEXTS.checkRouter}
              </button>
              <p>{WIZARD_TEXTS.checkHelp}</p>
            </>
          )}
          {notSetUp ? (
            <>
              <p>{WIZARD_TEXTS.notSetUp}</p>
              <p>{WIZARD_TEXTS.willSetUp}</p>
            </>
          ) : (
            driver?.meta.needsCreds && (
              <>
                <label>
                  Admin password
                  <input
                    maxLength={TEXT_LIMITS.password}
                    type="password"
                    value={password}
                    onChange={(event) => setPassword(event.target.value)}
                  />
                </label>
                <LimitNote length={password.length} max={TEXT_LIMITS.password} />
                <p>
                  {isHubManagedVendor(vendor)
                    ? WIZARD_TEXTS.helpHub
                    : `${firstTime === 'initialized' ? WIZARD_TEXTS.helpInitialized : WIZARD_TEXTS.helpPlain}${WIZARD_TEXTS.helpStored}`}
                </p>
              </>
            )
          )}
          <button type="button" disabled={busy} onClick={test}>
            Test
          </button>
          {testLines.map((text) => (
            <p key={text}>{text}</p>
          ))}
          {lineAt('test')}
          <button type="button" className="btn-primary" disabled={busy} onClick={() => void next()}>
            Next
          </button>
          {lineAt('next')}
        </div>
      )}
      {step === 'position' && (
        <div className="form-steps">
          {hubView?.gpsSupported !== 'no' && (
            <label>
              <input
                type="checkbox"
                checked={providesGps}
                onChange={(event) => {
                  setGpsTouched(true);
                  setProvidesGps(event.target.checked);
                }}
              />
              {WIZARD_TEXTS.usePosition}
            </label>
          )}
          {hubView?.gpsSupported !== 'no' && noGpsFound && <p>{WIZARD_TEXTS.noGpsFound}</p>}
          {vendor === 'glinet' && (
            <>
              <label>
                <input type="checkbox" checked={useWifi} onChange={(event) => setUseWifi(event.target.checked)} />
                {WIZARD_TEXTS.useWifi}
              </label>
              <p>{savedSsid ? WIZARD_TEXTS.wifiBroadcasts(savedSsid) : WIZARD_TEXTS.noSavedWifi}</p>
            </>
          )}
          {offersApn && (
            <>
              <label>
                <input type="radio" checked={apnMode === 'auto'} onChange={() => setApnMode('auto')} />
                {WIZARD_TEXTS.apnAuto}
              </label>
              <label>
                <input type="radio" checked={apnMode === 'manual'} onChange={() => setApnMode('manual')} />
                {WIZARD_TEXTS.apnManual}
              </label>
              {apnMode === 'manual' && (
                <>
                  <label>
                    APN name
                    <input
                      maxLength={TEXT_LIMITS.apn}
                      value={apnName}
                      onChange={(event) => setApnName(event.target.value)}
                    />
                  </label>
                  <LimitNote length={apnName.length} max={TEXT_LIMITS.apn} />
                </>
              )}
            </>
          )}
          <button type="button" className="btn-primary" onClick={() => setStep('review')}>
            Next
          </button>
        </div>
      )}
      {step === 'review' &&
        (() => {
          const review = reviewLines({
            vesselName: props.vesselName,
            vendor,
            name,
            host,
            port,
            firstTime,
            providesGps: gpsChosen,
            advanced,
            apn: chosenApn,
            useWifi,
            savedSsid,
          });
          return (
            <div className="form-steps">
              <p>{WIZARD_TEXTS.reviewLead}</p>
              <ul>
                {review.lines.map((text) => (
                  <li key={text}>{text}</li>
                ))}
              </ul>
              {review.warnings.map((text) => (
                <p key={text}>{text}</p>
              ))}
              <button type="button" className="btn-primary" disabled={busy} onClick={add}>
                Add Router
              </button>
              {lineAt('add')}
            </div>
          );
        })()}
      {step === 'completion' && done && (
        <div className="form-steps">
          <h3>{WIZARD_TEXTS.completionTitle}</h3>
          {done.firstTime && <p>{WIZARD_TEXTS.devicePasswordNow}</p>}
          {done.message && <p>{done.message}</p>}
          <p>{completionText(vendor, gpsChosen)}</p>
          <button type="button" onClick={props.onClose}>
            Done
          </button>
        </div>
      )}
    </section>
  );
}
