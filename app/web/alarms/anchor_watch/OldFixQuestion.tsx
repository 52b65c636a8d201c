// The question before a watch is armed (or re-dropped) on a fix that is no longer current: the
// fix's source and age, "Drop it there" or "Cancel" (Escape cancels too).

import {useEffect} from 'react';

import {CANCEL, DROP_THERE, oldFixQuestion} from './texts';

export function OldFixQuestion({
  label,
  age,
  onYes,
  onNo,
}: {
  label: string;
  age: string;
  onYes: () => void;
  onNo: () => void;
}) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onNo();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onNo]);
  const question = oldFixQuestion(label, age);
  return (
    <fieldset className="watch-question" aria-label={question}>
      <p className="watch-alert">{question}</p>
      <div className="button-row">
        <button type="button" className="btn-primary" onClick={onYes}>
          {DROP_THERE}
        </button>
        <button type="button" className="btn-secondary" onClick={onNo}>
          {CANCEL}
        </button>
      </div>
    </fieldset>
  );
}
