// The Account view: what belongs to the person rather than to a vessel — their contact details
// and the proof those destinations want alerts, SMS or WhatsApp, the vessels shared with them,
// the privacy portal, API tokens for integrations, and the deletion of the whole account.

import '../settings/settings.css';

import type {ReactNode} from 'react';
import {isPrivateRelayEmail} from '../auth/desktop_apple';
import type {SignInService, SignInUser} from '../auth/sign_in_service';
import {config} from '../base/config';
import type {JsonRecord} from '../base/json';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {openExternal} from '../platform/open_external';
import {useAccountDocument} from '../settings/use_account_document';
import {isDemoEmail} from '../vessel/demo';
import {useVesselList} from '../vessel/vessel_list';
import {AltEmailField, PasswordSignIn, showsAltEmail} from './AltEmailField';
import {ApiTokens} from './ApiTokens';
import {DangerZone} from './DangerZone';
import {MessagingChoice, MessagingConsent} from './MessagingChoice';
import {MobileField} from './MobileField';
import {PasswordCard} from './PasswordCard';
import {SharedWithMe} from './SharedWithMe';
import {useVerifiedContacts} from './use_verified_contacts';

export interface AccountScreenProps {
  user: SignInUser | null;
  signIn: SignInService | null;
  cloud?: CloudCallOptions;
  /** Reloads the page after a full deletion. */
  reload?: () => void;
  /** Shown in place of the account cards while signed out. */
  signInForm?: ReactNode;
}

export function AccountScreen({
  user,
  signIn,
  cloud,
  reload = () => window.location.reload(),
  signInForm,
}: AccountScreenProps) {
  const uid = user?.uid ?? null;
  const account = useAccountDocument(uid);
  const confirmed = useVerifiedContacts(uid);
  const {list} = useVesselList(uid);
  const demo = isDemoEmail(user?.email);
  const vessels = list.vessels.flatMap((d) => (d.data() ? [{id: d.id, data: d.data() as JsonRecord}] : []));
  if (!user || !signIn) {
    return (
      <div className="settings-screen">
        <h2>Account</h2>
        <section className="glass-card">
          <h3>Account Information</h3>
          <p>
            Sign in to Saltwhistler to enable remote monitoring, cloud synchronization of your settings, and push
            notifications when you are away from the local network.
          </p>
          {signInForm}
        </section>
      </div>
    );
  }
  const messaging = account?.contact?.messaging === 'whatsapp' ? 'whatsapp' : 'sms';
  const mobile = demo ? config.pages.demoMobile : (account?.contact?.mobile ?? '');
  const savedAltEmail = account?.contact?.altEmail ?? '';
  const privateRelay = isPrivateRelayEmail(user.email);
  const mobileVerified = demo || account?.contact?.verified.mobile === true;
  return (
    <div className="settings-screen">
      <h2>Account</h2>
      <PasswordCard user={user} signIn={signIn} />
      <section className="glass-card">
        <h3>Account Information</h3>
        <div className="settings-row">
          <span>Email:</span>
          <strong>{demo ? 'Demo Account' : user.email}</strong>
          <button type="button" className="btn-secondary" onClick={() => void signIn.signOut()}>
            Sign Out
          </button>
        </div>
        <h4>Contact details</h4>
        <p className="settings-muted">
          Used to reach you with alerts. Shared with the boats you're a member of, not with anyone else.
        </p>
        <MobileField saved={mobile} verified={mobileVerified} demo={demo} messaging={messaging} cloud={cloud} />
        {showsAltEmail(privateRelay, savedAltEmail, confirmed.altEmail) && (
          <AltEmailField
            saved={savedAltEmail}
            confirmed={confirmed.altEmail}
            privateRelay={privateRelay}
            demo={demo}
            cloud={cloud}
          />
        )}
        {!demo && confirmed.altEmail !== '' && !user.providerIds.includes('password') && (
          <PasswordSignIn email={confirmed.altEmail} signIn={signIn} cloud={cloud} />
        )}
        <MessagingChoice
          uid={user.uid}
          saved={messaging}
          numberVerified={mobile !== '' && mobileVerified}
          demo={demo}
          cloudVehicles={vessels.map((v) => v.id)}
          cloud={cloud}
        />
        <MessagingConsent messaging={messaging} />
      </section>
      <SharedWithMe
        uid={user.uid}
        email={user.email}
        confirmedAltEmail={confirmed.altEmail}
        vessels={vessels}
        vesselsLoaded={list.status === 'loaded'}
        cloud={cloud}
      />
      <section className="glass-card">
        <h3>Data &amp; privacy</h3>
        <p>Manage your data and export GDPR reports via our secure web portal.</p>
        <button
          type="button"
          className="btn-secondary"
          onClick={() => void openExternal(config.pages.privacyPortalUrl).catch(() => undefined)}
        >
          Privacy Portal
        </button>
      </section>
      <ApiTokens />
      {!demo && <DangerZone user={user} signIn={signIn} cloud={cloud} reload={reload} />}
    </div>
  );
}
