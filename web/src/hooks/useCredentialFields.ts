import { useRef, useState } from 'react';
import type { SettingsView } from '../bridge/types';

// The Client ID and Secret fields, filled from the stored settings. A secret
// being typed stays when the settings change elsewhere, until it is saved.
export function useCredentialFields() {
  const [clientId, setClientId] = useState('');
  const [secret, setSecret] = useState('');
  const secretEdited = useRef(false);
  return {
    clientId,
    setClientId,
    secret,
    editSecret: (value: string) => {
      secretEdited.current = true;
      setSecret(value);
    },
    // The settings as loaded: every field takes them.
    fill: (view: SettingsView) => {
      setClientId(view.client_id);
      setSecret(view.client_secret ?? '');
    },
    // The settings changed elsewhere.
    follow: (view: SettingsView) => {
      setClientId(view.client_id);
      if (!secretEdited.current) setSecret(view.client_secret ?? '');
    },
    saved: () => {
      secretEdited.current = false;
    },
  };
}
