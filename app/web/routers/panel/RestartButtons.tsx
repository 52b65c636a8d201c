// The router panel's restarts, each after its warning: the whole router, and its cellular modem.

import type {PanelTools} from './PanelSection';
import {ACTION_TEXTS} from './texts';

export function RebootButton({tools}: {tools: PanelTools}) {
  return (
    <button
      type="button"
      disabled={tools.locked}
      onClick={() =>
        tools.confirm(ACTION_TEXTS.rebootWarning, 'Yes, reboot', () =>
          tools.run(
            async ({driver, connection}) => driver.reboot?.(connection),
            () => ({text: ACTION_TEXTS.rebooting, ok: true}),
          ),
        )
      }
    >
      Reboot
    </button>
  );
}

export function ModemRestartButton({tools}: {tools: PanelTools}) {
  return (
    <button
      type="button"
      disabled={tools.locked}
      onClick={() =>
        tools.confirm(ACTION_TEXTS.modemWarning, 'Yes, restart modem', () =>
          tools.run(
            async ({driver, connection}) => driver.rebootModem?.(connection),
            () => ({text: ACTION_TEXTS.modemRestarting, ok: true}),
          ),
        )
      }
    >
      Restart modem
    </button>
  );
}
