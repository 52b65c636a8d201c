// The router panel's cloud reporting: connecting the router to the cloud (a key put on it by the
// desktop app, or manual steps with the key masked until asked), re-issuing and revoking the key.

import {useState} from 'react';

import {isDesktopShell} from '../../platform/hosts';
import {connectRouterToCloud, disconnectRouterFromCloud, type ManualSetup} from '../flash/enrol';
import {ENROL_TEXTS} from '../flash/texts';
import {type PanelTools, Section} from './PanelSection';
import {CLOUD_TEXTS} from './texts';

const MASK = '••••••••';

/** The configuration with its token hidden, for showing before the member asks to see it. */
export function maskedConfig(setup: ManualSetup): string {
  return setup.configText.split(setup.token).join(MASK);
}

export function CloudSection({tools}: {tools: PanelTools}) {
  const {device, options} = tools;
  const enrolled = device.netAgentEnrolled === true;
  const [manual, setManual] = useState<ManualSetup | null>(null);
  const [showManual, setShowManual] = useState(false);
  const [revealed, setRevealed] = useState(false);

  const connect = async () => {
    tools.show(null);
    await tools.busyWhile(() =>
      connectRouterToCloud(
        device,
        (step) => {
          if (step.kind === 'putting') tools.show({text: ENROL_TEXTS.putting, ok: true});
          else {
            tools.show({text: step.text, ok: step.ok});
            setManual(step.manual);
            setRevealed(false);
          }
        },
        options,
      ),
    );
  };

  const revoke = async () => {
    const result = await tools.busyWhile(() => disconnectRouterFromCloud(device, options));
    setManual(null);
    tools.show(result);
  };

  return (
    <Section title={CLOUD_TEXTS.title}>
      {enrolled && <p>{CLOUD_TEXTS.connected}</p>}
      <p>{CLOUD_TEXTS.blurb}</p>
      <p>{isDesktopShell() ? CLOUD_TEXTS.desktop : CLOUD_TEXTS.notDesktop}</p>
      {device.netVendor === 'saltwhistler' && (
        <button type="button" disabled={tools.locked} onClick={connect}>
          {enrolled ? CLOUD_TEXTS.reissue : CLOUD_TEXTS.connect}
        </button>
      )}
      {enrolled && (
        <button
          type="button"
          disabled={tools.locked}
          onClick={() => tools.confirm(CLOUD_TEXTS.revokeConfirm, CLOUD_TEXTS.yesRevoke, revoke)}
        >
          {CLOUD_TEXTS.revoke}
        </button>
      )}
      {manual && (
        <div className="router-manual">
          {!showManual ? (
            <button type="button" onClick={() => setShowManual(true)}>
              {CLOUD_TEXTS.manual}
            </button>
          ) : (
            <>
              <p>{ENROL_TEXTS.manualOnce}</p>
              <section aria-label="Agent configuration">
                <pre>{revealed ? manual.configText : maskedConfig(manual)}</pre>
              </section>
              <button type="button" onClick={() => setRevealed((shown) => !shown)}>
                {revealed ? 'Hide the key' : 'Show the key'}
              </button>
              {manual.steps && (
                <>
                  <p>{CLOUD_TEXTS.saveAs}</p>
                  <pre>{manual.steps.join('\n')}</pre>
                </>
              )}
            </>
          )}
        </div>
      )}
    </Section>
  );
}
