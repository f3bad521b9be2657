import { createContext, useContext } from 'react';
import type { HostBridge } from '../bridge/bridge';

export const BridgeContext = createContext<HostBridge | null>(null);

export function useBridge(): HostBridge {
  const bridge = useContext(BridgeContext);
  if (!bridge) throw new Error('no host bridge provided');
  return bridge;
}
