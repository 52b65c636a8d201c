// A relay's switching on the power page of the built app at 800×600, where the theme's and the
// page's styles load in the build's own order: the button is drawn as the app's buttons are, its
// words are readable on the card, and pressing it switches the relay on the boat's network.

import {expect, it} from 'vitest';

import {layBuiltApp} from '../../testing/built_app';
import {contrastProblems} from '../../testing/contrast';
import {unstyledControls} from '../../testing/control_looks';
import {FakeShelly} from '../../testing/fake_shelly';

const app = layBuiltApp();

it('offers a relay’s switch drawn as the app’s buttons, readable, and switches the relay', async () => {
  const relay = new FakeShelly({id: 'shellyplus1pm-1', status: {'switch:0': {output: false, apower: 0}}});
  app.vessel({
    lt_devices: JSON.stringify([
      {
        id: 'r1',
        type: 'shelly_sensor',
        role: 'Switch',
        name: 'Fridge',
        shellyDeviceId: 'shellyplus1pm-1',
        localIp: '10.77.0.61',
      },
    ]),
  });
  const {page} = await app.open({before: ({shell}) => shell.lan.add('10.77.0.61', relay.device)});
  await page.getByRole('tab', {name: '🔋 Power'}).click();
  const turnOn = page.getByRole('button', {name: 'Turn on'});
  await turnOn.waitFor();
  expect((await unstyledControls(page)).filter((text) => text.startsWith('Turn'))).toEqual([]);
  expect(await contrastProblems(page, '.sensor-card')).toEqual([]);
  await turnOn.click();
  await page.getByText('🔌 ON').waitFor();
  expect(relay.switchState).toEqual({id: 0, on: true});
  await page.getByRole('button', {name: 'Turn off'}).waitFor();
});
