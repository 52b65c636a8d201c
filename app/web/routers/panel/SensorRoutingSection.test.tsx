// The router panel's sensor routing on a GL.iNet: the sensors through the router's relay, one asleep.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';
import {installFakeShell} from '../../testing/fake_shell';
import {FakeAgent} from '../../testing/routers/fake_agent';
import {HOST, noWait, open, ROUTER, router, setUpGlinetPanel, undo} from '../../testing/routers/glinet_panel';
import {RouterPanel} from './RouterPanel';
import {provideSensorWiring} from './sensor_routing';

setUpGlinetPanel();

describe('the sensor routing', () => {
  it('routes the sensors through the router’s relay and names the one asleep', async () => {
    const agent = new FakeAgent('mgmt-key-1');
    installFakeShell().lan.add(HOST, router.device).add(`${HOST}:8722`, agent.device);
    const pointed: string[] = [];
    undo.push(
      provideSensorWiring({
        sensors: () => [
          {id: 'sh_bilge', name: 'Bilge sensor', hosts: ['192.168.8.50']},
          {id: 'sh_fridge', name: 'Fridge sensor', hosts: ['192.168.8.52', 'shelly-fridge.local']},
        ],
        answers: async (host) => host === '192.168.8.50',
        point: async (sensor, host, target) => {
          pointed.push(`${sensor.id}@${host} → ${target.kind === 'router' ? target.url : 'cloud'}`);
        },
      }),
    );
    const user = userEvent.setup();
    render(<RouterPanel device={{...ROUTER, netAgentEnrolled: true}} canChange wait={noWait} />);
    const routing = await open(user, /Route sensors through this router/);
    await user.click(routing.getByRole('button', {name: 'Route through the router'}));
    await user.click(screen.getByRole('button', {name: 'Yes'}));
    await screen.findByText('1 routed; 1 could not be reached (Fridge sensor). Wake them and try again.');
    expect(pointed).toEqual(['sh_bilge@192.168.8.50 → http://192.168.8.1:8722/cgi-bin/report']);
  });
});
