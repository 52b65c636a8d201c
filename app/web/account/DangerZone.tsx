// The deletion of the whole account: the checks on the member's vessels, the confirmation, and the
// Apple disconnection before anything is deleted.

import {ResultLine} from '../ui/ResultLine';
import '../settings/settings.css';

import {useEffect, useRef, useState} from 'react';
import type {SignInService, SignInUser} from '../auth/sign_in_service';
import {config} from '../base/config';
import {localStore} from '../base/storage';
import {type CloudCallOptions, resolveWorkerBase} from '../cloud/cloud_call';
import {isHubServed} from '../platform/hosts';
import {
  appleDeletionSteps,
  classifyVessels,
  deletionBlock,
  hasAppleProvider,
  listMyVehicleDocs,
  routedAccountDeletionDeps,
  runAccountDeletion,
  sharedOwnerBlock,
  type VesselClasses,
} from './account_deletion';
import {DELETING_ACCOUNT, needsFreshSignIn} from './password';

export function DangerZone({
  user,
  signIn,
  cloud,
  reload,
}: {
  user: SignInUser;
  signIn: SignInService;
  cloud?: CloudCallOptions;
  reload: () => void;
}) {
  const [open, setOpen] = useState(false);
  const dialog = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  // The question opens at the foot of a long page: it is brought into sight, its field ready.
  useEffect(() => {
    if (!open) return;
    dialog.current?.scrollIntoView?.({block: 'nearest'});
    field.current?.focus({preventScroll: true});
  }, [open]);
  const [classes, setClasses] = useState<VesselClasses | null>(null);
  const [typed, setTyped] = useState('');
  const [ticked, setTicked] = useState(false);
  const [running, setRunning] = useState(false);
  const [status, setStatus] = useState('');
  const [message, setMessage] = useState('');
  const apple = hasAppleProvider(user.providerIds);

  const start = async () => {
    setOpen(true);
    setTyped('');
    setTicked(false);
    setMessage('');
    setClasses(null);
    try {
      setClasses(classifyVessels(await listMyVehicleDocs(user.uid, cloud), user.uid));
    } catch {
      // Without the list the panel offers the deletion without these checks.
      setClasses({toDelete: [], ownedShared: [], toLeave: []});
    }
  };

  const block = classes ? deletionBlock(classes) : null;
  const only = classes?.toDelete.length === 1 ? classes.toDelete[0] : undefined;

  const confirm = async () => {
    setRunning(true);
    setStatus(apple ? 'Confirming with Apple so we can disconnect it…' : '');
    const appleSteps = appleDeletionSteps(signIn, resolveWorkerBase(cloud?.workerBase));
    const outcome = await runAccountDeletion(
      routedAccountDeletionDeps(
        {
          hasAppleProvider: apple,
          ...appleSteps,
          appleSignIn: async () => {
            try {
              return await appleSteps.appleSignIn();
            } finally {
              // Apple has answered: what runs now is the deletion itself.
              setStatus('');
            }
          },
          deleteUser: () => signIn.deleteUser(),
          clearStorage: () => {
            for (const key of localStore.keys()) localStore.remove(key);
          },
          signOut: () => signIn.signOut(),
        },
        cloud,
      ),
      // The cloud's refusal is the shared owner's, whether or not this list knew of those vessels.
      () => sharedOwnerBlock(classes),
      config.pages.appleAccountUrl,
    );
    setRunning(false);
    setStatus('');
    if (outcome.kind === 'reload') reload();
    else setMessage(outcome.text);
  };

  return (
    <section className="glass-card">
      <h3>Danger Zone</h3>
      <p>Permanently delete my account and all my vessels.</p>
      {isHubServed() ? (
        // The hub's copy keeps its sign-in for the tab alone and cannot prove the person afresh.
        <p className="settings-muted">{needsFreshSignIn(DELETING_ACCOUNT)}</p>
      ) : (
        <button type="button" className="btn-danger-glow" onClick={() => void start()}>
          Delete account
        </button>
      )}
      {open && (
        <div ref={dialog} className="settings-confirm" role="dialog" aria-label="Delete account">
          {block !== null ? (
            <>
              <p>{block}</p>
              <button type="button" className="btn-secondary" onClick={() => setOpen(false)}>
                Close
              </button>
            </>
          ) : (
            <>
              <p>
                This permanently deletes your account, the vessels you solely own, and removes you from any shared
                vessels. This cannot be undone.
              </p>
              {only && (
                <label>
                  <input type="checkbox" checked={ticked} onChange={(event) => setTicked(event.target.checked)} /> I
                  understand that my boat {only.name} will also be permanently deleted.
                </label>
              )}
              {apple && (
                <p className="settings-muted">
                  Apple will ask you to sign in once more. That is how we disconnect Saltwhistler from your Apple
                  Account — it happens before anything is deleted, and cancelling it stops the whole deletion.
                </p>
              )}
              <label className="form-label">
                Type DELETE to confirm.
                {/* No placeholder: a grey "DELETE" in the field reads as already typed. */}
                <input
                  ref={field}
                  className="form-input"
                  value={typed}
                  onChange={(event) => setTyped(event.target.value)}
                />
              </label>
              {status !== '' && <p>{status}</p>}
              <ResultLine text={message} tone="error" announce="alert" />
              <button
                type="button"
                className="btn-danger-glow"
                disabled={classes === null || typed !== 'DELETE' || (only !== undefined && !ticked) || running}
                onClick={() => void confirm()}
              >
                {running ? 'Deleting…' : 'Permanently delete'}
              </button>
              <button
                type="button"
                className="btn-secondary"
                onClick={() => {
                  setOpen(false);
                  setTyped('');
                  setTicked(false);
                }}
              >
                Cancel
              </button>
            </>
          )}
        </div>
      )}
    </section>
  );
}
