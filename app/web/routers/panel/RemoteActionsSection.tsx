// The router panel's remote actions: the commands sent to the router through its agent, aboard at
// once and away at its next check-in, each with a consequence asked about first.

import {hubLiteCommand, PANEL_COMMAND_IDS} from '../agent/commands';
import {hubLiteCommandResultText, sendHubLiteCommand} from '../agent/door';
import {type PanelTools, Section} from './PanelSection';
import {ACTION_TEXTS} from './texts';

export function RemoteActionsSection({tools}: {tools: PanelTools}) {
  const send = async (id: string) => {
    const command = hubLiteCommand(id);
    if (!command) return;
    tools.show(null);
    const result = await tools.busyWhile(() => sendHubLiteCommand(tools.device, id, tools.options));
    tools.show({text: hubLiteCommandResultText(result, command.label), ok: result.ok});
  };

  const ask = (id: string) => {
    const command = hubLiteCommand(id);
    if (!command) return;
    if (command.consequence) {
      tools.confirm(ACTION_TEXTS.remoteConfirm(command.consequence), ACTION_TEXTS.yesSend, () => send(id));
    } else void send(id);
  };

  return (
    <Section title="Remote actions">
      <p>{ACTION_TEXTS.remoteSummary}</p>
      <p>{ACTION_TEXTS.remoteHelp}</p>
      {PANEL_COMMAND_IDS.map((id) => (
        <button key={id} type="button" disabled={tools.locked} onClick={() => ask(id)}>
          {hubLiteCommand(id)?.label}
        </button>
      ))}
    </Section>
  );
}
