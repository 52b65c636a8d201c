// "Add sensor" for LoRa: the first form (DevEUI and name, for the product's own sensors), the keys
// form (model, DevEUI, AppKey and name, for other sensors), and the success view that waits for
// the sensor to join.

import {type FormEvent, useCallback, useEffect, useState} from 'react';
import {useVisibleInterval} from '../../base/visible_interval';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import {ResultLine} from '../../ui/ResultLine';
import {type AddField, addLoraSensor, listLoraSensors} from './lora_api';
import {type CatalogEntry, loadCatalog, modelOptionLabel} from './station';
import {LORA_TEXTS as T} from './texts';

export const JOIN_POLL_MS = 15000;

type Step = 'checking' | 'missing' | 'first' | 'keys' | 'success';

export interface AddLoraSensorDialogProps {
  vid: string;
  onClose: () => void;
  /** A sensor joined: the panel reloads. */
  onJoined?: () => void;
  cloud?: CloudCallOptions;
}

export function AddLoraSensorDialog({vid, onClose, onJoined, cloud: given = {}}: AddLoraSensorDialogProps) {
  // The calls' options as first given: a fresh default object must not restart the effects.
  const [cloud] = useState(given);
  const [step, setStep] = useState<Step>('checking');
  const [devEui, setDevEui] = useState('');
  const [name, setName] = useState('');
  const [appKey, setAppKey] = useState('');
  const [catalogId, setCatalogId] = useState('');
  const [catalog, setCatalog] = useState<CatalogEntry[] | null>(null);
  const [catalogError, setCatalogError] = useState<string | null>(null);
  // A refusal, and the field it is about when it is about one.
  const [error, setError] = useState<string | null>(null);
  const [errorField, setErrorField] = useState<AddField | null>(null);
  const [busy, setBusy] = useState(false);
  const [added, setAdded] = useState<{devEui: string; name: string} | null>(null);
  const [joined, setJoined] = useState(false);

  useEffect(() => {
    let live = true;
    void listLoraSensors(vid, cloud).then((list) => {
      if (live) setStep(!list.ok && list.missing ? 'missing' : 'first');
    });
    return () => {
      live = false;
    };
  }, [vid, cloud]);

  useEffect(() => {
    if (step !== 'keys' || catalog !== null || catalogError !== null) return;
    let live = true;
    void loadCatalog(cloud).then((read) => {
      if (!live) return;
      if (read.ok) setCatalog(read.entries);
      else setCatalogError(read.noAnswer ? T.unreachable : T.modelsFailed);
    });
    return () => {
      live = false;
    };
  }, [step, catalog, catalogError, cloud]);

  // Whether the new sensor has joined, asked while the page is shown.
  const askJoined = useCallback(() => {
    if (!added) return;
    void listLoraSensors(vid, cloud).then((list) => {
      if (list.ok && list.sensors.some((s) => s.devEui === added.devEui && s.joined)) {
        setJoined(true);
        onJoined?.();
      }
    });
  }, [added, vid, cloud, onJoined]);
  useVisibleInterval(step === 'success' && added && !joined ? askJoined : null, JOIN_POLL_MS, false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setBusy(true);
    setError(null);
    setErrorField(null);
    const keys =
      step === 'keys' ? {catalogId, appKey, catalogIds: (catalog ?? []).map((entry) => entry.catalogId)} : undefined;
    const outcome = await addLoraSensor(vid, keys ? {devEui, name, keys} : {devEui, name}, cloud);
    setBusy(false);
    if (outcome.kind === 'added') {
      setAdded({devEui: outcome.devEui, name: name.trim()});
      setJoined(false);
      setStep('success');
    } else if (outcome.kind === 'keys') {
      setStep('keys');
      setError(outcome.text);
    } else if (outcome.kind === 'scan') {
      setAppKey('');
      setStep('first');
      setError(outcome.text);
    } else {
      setError(outcome.text);
      setErrorField(outcome.field ?? null);
    }
  };

  const reset = () => {
    setDevEui('');
    setName('');
    setAppKey('');
    setCatalogId('');
    setAdded(null);
    setError(null);
    setStep('first');
  };

  const errorLine = error && <ResultLine text={error} tone="error" announce="alert" />;
  /** The refusal beside its field; one about no field stands over the form's button. */
  const errorAt = (field: AddField | null) => (errorField === field ? errorLine : null);
  /** The field a refusal is about is marked as holding what was refused. */
  const marked = (field: AddField) => (error && errorField === field ? {'aria-invalid': true} : {});
  /** A change to the field a refusal is about answers it: the refusal goes. */
  const edit = (field: AddField, set: (text: string) => void) => (text: string) => {
    set(text);
    if (errorField === field) {
      setError(null);
      setErrorField(null);
    }
  };

  const nameField = (
    <>
      <label>
        {T.nameLabel}
        <input
          value={name}
          maxLength={TEXT_LIMITS.name}
          onChange={(e) => edit('name', setName)(e.target.value)}
          {...marked('name')}
        />
      </label>
      <LimitNote length={name.length} max={TEXT_LIMITS.name} />
      {errorAt('name')}
    </>
  );

  return (
    <section className="lora-add" aria-label={T.tileTitle}>
      <h2>{T.tileTitle}</h2>
      <p>{T.tileNote}</p>
      {/* A form's own error sits in it, by the fields it is about; any other stays up here. */}
      {step !== 'first' && step !== 'keys' && errorLine}
      {step === 'checking' && <p>{T.loading}</p>}
      {step === 'missing' && <p>{T.notYet}</p>}
      {step === 'first' && (
        <form onSubmit={submit}>
          <p>{T.firstLead}</p>
          <label>
            DevEUI
            <input
              maxLength={TEXT_LIMITS.devEui}
              value={devEui}
              onChange={(e) => edit('devEui', setDevEui)(e.target.value)}
              {...marked('devEui')}
            />
          </label>
          <LimitNote length={devEui.length} max={TEXT_LIMITS.devEui} />
          {errorAt('devEui')}
          <p>{T.devEuiHint}</p>
          {nameField}
          {errorAt(null)}
          <button type="submit" disabled={busy}>
            {T.add}
          </button>
          <button
            type="button"
            className="link-button"
            onClick={() => {
              setError(null);
              setStep('keys');
            }}
          >
            {T.keysLink}
          </button>
        </form>
      )}
      {step === 'keys' &&
        (catalogError ? (
          <p>{catalogError}</p>
        ) : catalog === null ? (
          <p>{T.loading}</p>
        ) : catalog.length === 0 ? (
          <p>{T.noModels}</p>
        ) : (
          <form onSubmit={submit}>
            <label>
              {T.modelLabel}
              <select
                value={catalogId}
                onChange={(e) => edit('model', setCatalogId)(e.target.value)}
                {...marked('model')}
              >
                <option value="">{T.modelChoose}</option>
                {catalog.map((entry) => (
                  <option key={entry.catalogId} value={entry.catalogId}>
                    {modelOptionLabel(entry)}
                  </option>
                ))}
              </select>
            </label>
            {errorAt('model')}
            <label>
              DevEUI
              <input
                maxLength={TEXT_LIMITS.devEui}
                value={devEui}
                placeholder={T.devEuiPlaceholder}
                onChange={(e) => edit('devEui', setDevEui)(e.target.value)}
                {...marked('devEui')}
              />
            </label>
            <LimitNote length={devEui.length} max={TEXT_LIMITS.devEui} />
            {errorAt('devEui')}
            <label>
              AppKey
              <input
                maxLength={TEXT_LIMITS.appKey}
                type="password"
                value={appKey}
                placeholder={T.appKeyPlaceholder}
                onChange={(e) => edit('appKey', setAppKey)(e.target.value)}
                {...marked('appKey')}
              />
            </label>
            <LimitNote length={appKey.length} max={TEXT_LIMITS.appKey} />
            {errorAt('appKey')}
            {nameField}
            {errorAt(null)}
            <button type="submit" disabled={busy}>
              {T.add}
            </button>
          </form>
        ))}
      {step === 'keys' && (catalogError || catalog === null || catalog.length === 0) && errorLine}
      {step === 'success' && added && (
        <div>
          <p>{T.added}</p>
          {joined ? (
            <p>{T.joined}</p>
          ) : (
            <>
              <p>{T.waiting(added.name || added.devEui)}</p>
              <p>{T.mayTake}</p>
            </>
          )}
          <button type="button" onClick={reset}>
            {T.addAnother}
          </button>
        </div>
      )}
      <button type="button" onClick={onClose}>
        {T.cancel}
      </button>
    </section>
  );
}
