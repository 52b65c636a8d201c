// The router panel's restarts, each only after its warning: the whole router, and its cellular modem.

import type {RouterConnection, RouterDriver} from '../drivers/driver';
import type {PanelTools} from './PanelSection';
import {ACTION_TEXTS} from './texts';

interface Restart {
  label: string;
  warning: string;
  yes: string;
  done: string;
  act(driver: RouterDriver, connection: RouterConnection): Promise<void> | undefined;
}

const ROUTER: Restart = {
  label: 'Reboot',
  warning: ACTION_TEXTS.rebootWarning,
  yes: 'Yes, reboot',
  done: ACTION_TEXTS.rebooting,
  act: (driver, connection) => driver.reboot?.(connection),
};

const MODEM: Restart = {
  label: 'Restart modem',
  warning: ACTION_TEXTS.modemWarning,
  yes: 'Yes, restart modem',
  done: ACTION_TEXTS.modemRestarting,
  act: (driver, connection) => driver.rebootModem?.(connection),
};

function RestartButton({tools, restart}: {tools: PanelTools; restart: Restart}) {
  return (
    <button
      type="button"
      disabled={tools.locked}
      onClick={() =>
        tools.confirm(restart.warning, restart.yes, () =>
          tools.run(
            async ({driver, connection}) => restart.act(driver, connection),
            () => ({text: restart.done, ok: true}),
          ),
        )
      }
    >
      {restart.label}
    </button>
  );
}

export const RebootButton = ({tools}: {tools: PanelTools}) => <RestartButton tools={tools} restart={ROUTER} />;

export const ModemRestartButton = ({tools}: {tools: PanelTools}) => <RestartButton tools={tools} restart={MODEM} />;
