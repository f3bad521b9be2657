import { useEffect, useRef, useState } from 'react';
import { invoke } from '../bridge/bridge';
import { initialSliderPosition, sliderToVolume } from '../logic/volume';
import { createVolumeSender, type VolumeSender } from '../logic/volumeSender';
import { useBridge } from './bridgeContext';

// A member's volume slider: its position (0-200), and the volume each move
// sends to the host (see createVolumeSender); a failure goes to `onError`.
export function useVolumeSlider(
  userId: string,
  volume: number | null | undefined,
  onError: (text: string | null) => void,
): { position: number; slide: (position: number) => void } {
  const bridge = useBridge();
  const [position, setPosition] = useState(() => initialSliderPosition(volume));
  const sender = useRef<VolumeSender | null>(null);

  useEffect(() => () => sender.current?.dispose(), []);

  const slide = (value: number) => {
    setPosition(value);
    if (!sender.current) {
      sender.current = createVolumeSender((volume) => invoke(bridge, 'set_user_volume', { userId, volume }), onError);
    }
    sender.current.push(sliderToVolume(value));
  };

  return { position, slide };
}
