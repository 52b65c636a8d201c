// The Help card: each guide and forum link leaves the app for its own page through the shell.

import {screen} from '@testing-library/react';
import {expect, it} from 'vitest';

import {config} from '../../base/config';
import {installFakeShell} from '../../testing/fake_shell';
import {laySupportCloud, mountHelpScreen} from '../../testing/support_desk';

laySupportCloud();

it('opens each guide and forum page outside the app', async () => {
  const shell = installFakeShell();
  const {user} = mountHelpScreen(null);
  const forum = config.pages.forumUrl;
  const links: [string, string][] = [
    ['Getting started ↗', config.pages.gettingStartedUrl],
    ['Docs & FAQ ↗', config.pages.docsUrl],
    ['Open the forum ↗', forum],
    ['Device configs ↗', `${forum}/c/device-configs/5`],
    ['Wiring & installs ↗', `${forum}/c/wiring-installs/6`],
    ['Public roadmap ↗', `${forum}${config.pages.roadmapTopicPath}`],
  ];
  for (const [name] of links) await user.click(screen.getByRole('button', {name}));
  expect(shell.calls.filter((c) => c.command === 'plugin:shell|open').map((c) => c.args)).toEqual(
    links.map(([, path]) => ({path})),
  );
});
