var
  i, z: Integer;
  a: array of Integer;
begin
  try
    raise Exception.Create('bad row');
  except
    on E: Exception do
      Print(E.ClassName + ': ' + E.Message);
  end;
  try
    i := StrToInt('12a');
  except
    on E: Exception do
      Print(E.ClassName + ': ' + E.Message);
  end;
  z := 0;
  try
    i := 10 div z;
  except
    on Err: Exception do
      Print(Err.ClassName + ': ' + Err.Message);
  end;
  try
    i := a[3];
  except
    on E: Exception do
      Print(E.ClassName + ': ' + E.Message);
  end;
  try
    i := StrToInt('x');
  except
    on Exception do
      Print('no name');
  end;
  // The outer E keeps its own message while an inner handler runs.
  try
    raise Exception.Create('outer');
  except
    on E: Exception do
    begin
      try
        raise Exception.Create('inner');
      except
        on E2: Exception do
          Print(E2.Message + ' inside ' + E.Message);
      end;
      Print(E.Message);
    end;
  end;
  try
    try
      i := StrToInt('y');
    except
      on E: Exception do
        raise;
    end;
  except
    on E: Exception do
      Print('again: ' + E.ClassName);
  end;
  try
    Print('fine');
  except
    on E: Exception do
      Print('not reached');
    else
      Print('not reached either');
  end;
end.
