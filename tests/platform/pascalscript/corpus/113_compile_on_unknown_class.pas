begin
  try
    Print('x');
  except
    on E: EConvertError do
      Print(E.Message);
  end;
end.
